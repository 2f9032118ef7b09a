// Auto-record of calls (desktop window): while switched on, the call monitor starts the recorder
// when another program begins to use the microphone and stops it when the use ends; a separate
// poll shows whether the microphone is in use.
import type { InputDeviceInfo } from "../../platform";
import type { RecorderHandle } from "../session";
import { createStore, type Store } from "../store";
import type { Notify } from "../notices";
import type { CallMonitor, CallMonitorHost } from "./callMonitor";

export const CALL_POLL_MS = 2000;
export const CALL_DEBOUNCE_MS = 5000;
/** How often the switch's microphone badge asks again. */
export const MICROPHONE_POLL_MS = 2000;

export interface CallDetectionState {
  enabled: boolean;
  microphoneInUse: boolean;
}

export interface CallDetectionServices {
  host: CallMonitorHost;
  monitor: CallMonitor;
  /** The recorder panel's handle, when the panel is shown. */
  recorder(): RecorderHandle | null;
  notify: Notify;
  log: Pick<Console, "log" | "error">;
}

export interface CallDetection extends Store<CallDetectionState> {
  setEnabled(enabled: boolean): void;
}

export function createCallDetection(services: CallDetectionServices): CallDetection {
  const { host, monitor, notify, log } = services;
  const store = createStore<CallDetectionState>({ enabled: false, microphoneInUse: false });
  let badgeTimer: ReturnType<typeof setInterval> | null = null;

  async function callStarted(devices: InputDeviceInfo[]) {
    log.log(
      "Call started, running devices:",
      devices.map((device) => device.name),
    );
    notify({
      title: "Созвон обнаружен",
      description: "Начинаю запись...",
      status: "info",
      duration: 3000,
    });
    const recorder = services.recorder();
    if (!recorder) return;
    if (devices.length > 0) await recorder.selectDeviceForAutoRecord(devices);
    await recorder.startRecording();
  }

  async function callEnded() {
    log.log("Call ended, stopping the recording");
    notify({
      title: "Созвон завершён",
      description: "Запись остановлена",
      status: "info",
      duration: 3000,
    });
    await services.recorder()?.stopRecording();
  }

  async function showMicrophoneUse() {
    let inUse = false;
    try {
      inUse = await host.isMicrophoneInUse();
    } catch {
      // Counted as free, as the monitor does; it logs the failure itself.
    }
    // A poll answered after the switch went off shows nothing.
    if (badgeTimer !== null) store.setState({ microphoneInUse: inUse });
  }

  function switchOn() {
    monitor.start({
      pollIntervalMs: CALL_POLL_MS,
      debounceMs: CALL_DEBOUNCE_MS,
      onCallStart: (devices) => void callStarted(devices),
      onCallEnd: () => void callEnded(),
    });
    badgeTimer = setInterval(() => void showMicrophoneUse(), MICROPHONE_POLL_MS);
    void showMicrophoneUse();
  }

  function switchOff() {
    monitor.stop();
    if (badgeTimer !== null) clearInterval(badgeTimer);
    badgeTimer = null;
  }

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    setEnabled(enabled) {
      if (enabled === store.getState().enabled) return;
      if (enabled) {
        store.setState({ enabled: true });
        switchOn();
      } else {
        switchOff();
        store.setState({ enabled: false, microphoneInUse: false });
      }
    },
  };
}
