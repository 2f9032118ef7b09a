// Auto-record over the real call monitor, a microphone whose use the test sets, and a recorder
// handle that records what it is asked.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { InputDeviceInfo } from "../../platform";
import type { RecorderHandle } from "../session";
import type { Toast } from "../notices";
import { createCallDetection } from "./callDetection";
import { createCallMonitor } from "./callMonitor";

const RUNNING: InputDeviceInfo = {
  id: 1,
  name: "Built-in Microphone",
  is_running: true,
  channel_count: 1,
};
const IDLE: InputDeviceInfo = { id: 2, name: "USB Headset", is_running: false, channel_count: 1 };
const quiet = { log: () => {}, error: () => {} };

function setUp(options: { devices?: InputDeviceInfo[]; panel?: boolean } = {}) {
  const microphone = { inUse: false, fails: false };
  const host = {
    isMicrophoneInUse: async () => {
      if (microphone.fails) throw new Error("host gone");
      return microphone.inUse;
    },
    getAllInputDevices: async () => options.devices ?? [RUNNING, IDLE],
  };
  const calls: string[] = [];
  const handle: RecorderHandle = {
    startRecording: () => void calls.push("start"),
    stopRecording: () => void calls.push("stop"),
    isRecording: () => false,
    selectDeviceForAutoRecord: async (devices) => {
      calls.push(`select ${devices.map((device) => device.name).join(",")}`);
    },
  };
  const toasts: string[] = [];
  const detection = createCallDetection({
    host,
    monitor: createCallMonitor(host, quiet),
    recorder: () => (options.panel === false ? null : handle),
    notify: (toast: Toast) => toasts.push(`${toast.title}: ${toast.description}`),
    log: quiet,
  });
  return { microphone, detection, calls, toasts };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("auto-record of calls", () => {
  it("a call of 20 s chooses the call's input, records, and stops at its end; the badge follows the microphone", async () => {
    const { microphone, detection, calls, toasts } = setUp();
    detection.setEnabled(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(detection.getState()).toEqual({ enabled: true, microphoneInUse: false });

    microphone.inUse = true;
    await vi.advanceTimersByTimeAsync(2000);
    expect(detection.getState().microphoneInUse).toBe(true);
    await vi.advanceTimersByTimeAsync(6000);
    expect(calls).toEqual(["select Built-in Microphone", "start"]);
    expect(toasts).toEqual(["Созвон обнаружен: Начинаю запись..."]);

    await vi.advanceTimersByTimeAsync(12_000);
    microphone.inUse = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toEqual(["select Built-in Microphone", "start", "stop"]);
    expect(toasts).toEqual([
      "Созвон обнаружен: Начинаю запись...",
      "Созвон завершён: Запись остановлена",
    ]);
    expect(detection.getState().microphoneInUse).toBe(false);
  });

  it("switched off, it neither polls nor starts a recording, and the badge goes", async () => {
    const { microphone, detection, calls, toasts } = setUp();
    detection.setEnabled(true);
    microphone.inUse = true;
    await vi.advanceTimersByTimeAsync(3000);
    expect(detection.getState().microphoneInUse).toBe(true);
    detection.setEnabled(false);
    expect(detection.getState()).toEqual({ enabled: false, microphoneInUse: false });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(calls).toEqual([]);
    expect(toasts).toEqual([]);
    expect(detection.getState().microphoneInUse).toBe(false);
  });

  it("without running devices it records with the current input; without the panel it only tells", async () => {
    const withoutDevices = setUp({ devices: [IDLE] });
    withoutDevices.detection.setEnabled(true);
    withoutDevices.microphone.inUse = true;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(withoutDevices.calls).toEqual(["start"]);

    const withoutPanel = setUp({ panel: false });
    withoutPanel.detection.setEnabled(true);
    withoutPanel.microphone.inUse = true;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(withoutPanel.toasts).toEqual(["Созвон обнаружен: Начинаю запись..."]);
  });

  it("a failing microphone query shows the microphone free", async () => {
    const { microphone, detection } = setUp();
    microphone.inUse = true;
    detection.setEnabled(true);
    await vi.advanceTimersByTimeAsync(100);
    expect(detection.getState().microphoneInUse).toBe(true);
    microphone.fails = true;
    await vi.advanceTimersByTimeAsync(2000);
    expect(detection.getState().microphoneInUse).toBe(false);
  });
});
