// Call detection: polls whether some program uses the microphone. A call begins when it is in use
// at two checks the debounce time apart, and ends when, after more than the debounce time of
// use, it is free at two checks RECHECK_MS apart.
import type { InputDeviceInfo } from "../../platform";

export const RECHECK_MS = 2000;

export interface CallMonitorHost {
  isMicrophoneInUse(): Promise<boolean>;
  getAllInputDevices(): Promise<InputDeviceInfo[]>;
}

export interface CallMonitorOptions {
  pollIntervalMs?: number;
  debounceMs?: number;
  /** A call began; the devices some program is using are passed on. */
  onCallStart(runningDevices: InputDeviceInfo[]): void;
  onCallEnd(): void;
}

export interface CallMonitor {
  /** Starts polling; a running monitor is stopped first. */
  start(options: CallMonitorOptions): void;
  stop(): void;
}

export function createCallMonitor(
  host: CallMonitorHost,
  log: Pick<Console, "log" | "error"> = console,
  now: () => number = () => Date.now(),
): CallMonitor {
  let timer: ReturnType<typeof setInterval> | null = null;
  let callbacks: CallMonitorOptions | null = null;
  let wasActive = false;
  let activeSince: number | null = null;

  async function microphoneInUse(): Promise<boolean> {
    try {
      return await host.isMicrophoneInUse();
    } catch (error) {
      log.error("Error checking microphone state:", error);
      return false;
    }
  }

  async function runningDevices(): Promise<InputDeviceInfo[]> {
    try {
      return (await host.getAllInputDevices()).filter((device) => device.is_running);
    } catch (error) {
      log.error("Error getting all input devices:", error);
      return [];
    }
  }

  function later(ms: number, check: (current: CallMonitorOptions) => Promise<void>) {
    const scheduledFor = callbacks;
    setTimeout(() => {
      // Stopped or started anew meanwhile: this check belongs to a monitor that is gone.
      if (callbacks === null || callbacks !== scheduledFor) return;
      void check(callbacks);
    }, ms);
  }

  async function poll(debounceMs: number) {
    const active = await microphoneInUse();
    if (active && !wasActive) {
      activeSince = now();
      log.log("Microphone became active");
      later(debounceMs, async (current) => {
        if (!(await microphoneInUse()) || callbacks !== current) return;
        const devices = await runningDevices();
        if (callbacks !== current) return;
        log.log(
          "Call detected - starting auto-record, running devices:",
          devices.map((d) => d.name),
        );
        current.onCallStart(devices);
      });
    } else if (!active && wasActive) {
      const lasted = activeSince === null ? 0 : now() - activeSince;
      activeSince = null;
      log.log(`Microphone became inactive. Call duration: ${(lasted / 1000).toFixed(1)}s`);
      if (lasted > debounceMs) {
        later(RECHECK_MS, async (current) => {
          if ((await microphoneInUse()) || callbacks !== current) return;
          log.log("Call ended - stopping auto-record");
          current.onCallEnd();
        });
      }
    }
    wasActive = active;
  }

  function stop() {
    if (timer !== null) {
      clearInterval(timer);
      log.log("Stopped microphone monitoring");
    }
    timer = null;
    callbacks = null;
    wasActive = false;
    activeSince = null;
  }

  function start(options: CallMonitorOptions) {
    stop();
    callbacks = options;
    const debounceMs = options.debounceMs ?? 3000;
    log.log("Starting microphone monitoring...");
    timer = setInterval(() => void poll(debounceMs), options.pollIntervalMs ?? 2000);
  }

  return { start, stop };
}
