// The native capture's course over a scripted host: what the helper reports after each command
// decides what the window is handed and shown.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { NativeRecordingEvent } from "../../platform";
import type { Toast } from "../notices";
import {
  createNativeCapture,
  STOP_TIMEOUT_MESSAGE,
  type BrokenRecording,
  type CompletedRecording,
} from "./nativeCapture";

const STARTED_AT = new Date(2026, 4, 26, 13, 34, 5);

interface Script {
  /** Events sent right after `start_native_recording` answers. */
  afterStart?: NativeRecordingEvent[];
  /** Events sent right after `stop_native_recording` answers. */
  afterStop?: NativeRecordingEvent[];
  startFails?: string;
}

function world(script: Script) {
  let handler: ((event: NativeRecordingEvent) => void) | null = null;
  const emit = (events: NativeRecordingEvent[] = []) => events.forEach((event) => handler?.(event));
  const completed: CompletedRecording[] = [];
  const broken: BrokenRecording[] = [];
  const states: boolean[] = [];
  const toasts: Toast[] = [];
  const folders: string[] = [];
  const capture = createNativeCapture({
    recorder: {
      async startNativeRecording(folder) {
        folders.push(folder);
        if (script.startFails) throw new Error(script.startFails);
        queueMicrotask(() => emit(script.afterStart));
      },
      async stopNativeRecording() {
        queueMicrotask(() => emit(script.afterStop));
      },
      onRecordingEvent(listener) {
        handler = listener;
        return () => (handler = null);
      },
    },
    beginRecording: async () => ({ id: "26.05.2026T13:34", folder: "/data/26.05.2026T13:34" }),
    readFile: async (path) => new TextEncoder().encode(path),
    onRecordingComplete: (recording) => completed.push(recording),
    onRecordingBroken: (recording) => broken.push(recording),
    onRecordingStateChange: (state) => states.push(state),
    notify: (toast) => toasts.push(toast),
    now: () => STARTED_AT,
    log: { error: () => {} },
    stopWaitMs: 5000,
  });
  return {
    capture,
    completed,
    broken,
    states,
    toasts,
    folders,
    emit,
    listening: () => handler !== null,
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const level = (t: number, mic = 0.25, system = 0.5): NativeRecordingEvent => ({
  type: "level",
  mic,
  system,
  t,
});

afterEach(() => vi.useRealTimers());

describe("native capture", () => {
  it("records into the new folder, follows the levels, and hands on the finished file", async () => {
    const w = world({
      afterStart: [{ type: "started" }, level(0.5), level(2.7, 0.3, 0.1)],
      afterStop: [{ type: "done", path: "/data/26.05.2026T13:34/audio.m4a", t: 3.25 }],
    });
    await w.capture.start();
    await flush();
    expect(w.folders).toEqual(["/data/26.05.2026T13:34"]);
    expect(w.capture.getState()).toEqual({
      recording: true,
      paused: false,
      seconds: 2,
      levels: { mic: 0.3, system: 0.1 },
    });
    expect(w.capture.isRecording()).toBe(true);

    const stopping = w.capture.stop();
    expect(w.capture.isRecording()).toBe(false);
    await stopping;
    expect(w.completed).toHaveLength(1);
    const [done] = w.completed;
    expect(done).toMatchObject({
      duration: 3.25,
      startTime: STARTED_AT,
      folderId: "26.05.2026T13:34",
    });
    expect(done!.file.name).toBe("26.05.2026T13:34.m4a");
    expect(done!.file.type).toBe("audio/m4a");
    expect(await done!.file.text()).toBe("/data/26.05.2026T13:34/audio.m4a");
    expect(w.states).toEqual([true, false]);
    expect(w.capture.getState()).toEqual({
      recording: false,
      paused: false,
      seconds: 0,
      levels: null,
    });
    expect(w.listening()).toBe(false);
    expect(w.toasts).toEqual([]);
  });

  it("takes the counted seconds when the done event has no duration", async () => {
    const w = world({
      afterStart: [level(4.9)],
      afterStop: [{ type: "done", path: "/x/audio.m4a" } as NativeRecordingEvent],
    });
    await w.capture.start();
    await flush();
    await w.capture.stop();
    expect(w.completed.map((r) => r.duration)).toEqual([4]);
  });

  it.each([
    [
      "the helper reports an error after the stop",
      [{ type: "error", message: "disk full" }],
      "disk full",
    ],
    ["the helper ends without a last event", [], STOP_TIMEOUT_MESSAGE],
  ] as const)(
    "%s: the recording state ends with the error toast, the folder is kept",
    async (_, afterStop, message) => {
      vi.useFakeTimers();
      const w = world({ afterStart: [level(7.2)], afterStop: [...afterStop] });
      await w.capture.start();
      await vi.advanceTimersByTimeAsync(0);
      const stopping = w.capture.stop();
      await vi.advanceTimersByTimeAsync(5000);
      await stopping;
      expect(w.completed).toEqual([]);
      expect(w.broken).toEqual([
        { duration: 7, startTime: STARTED_AT, folderId: "26.05.2026T13:34" },
      ]);
      expect(w.states).toEqual([true, false]);
      expect(w.toasts).toEqual([
        { title: "Ошибка записи", description: message, status: "error", duration: 5000 },
      ]);
      expect(w.listening()).toBe(false);
    },
  );

  it("leaves the recording state at once when the helper dies mid-recording", async () => {
    const w = world({ afterStart: [level(3.1)] });
    await w.capture.start();
    await flush();
    w.emit([{ type: "error", message: "Capture helper was killed by signal 9 (SIGKILL)" }]);
    await flush();
    expect(w.capture.isRecording()).toBe(false);
    expect(w.capture.getState().recording).toBe(false);
    expect(w.states).toEqual([true, false]);
    expect(w.broken).toEqual([
      { duration: 3, startTime: STARTED_AT, folderId: "26.05.2026T13:34" },
    ]);
    expect(w.toasts.map((t) => [t.title, t.description])).toEqual([
      ["Ошибка записи", "Capture helper was killed by signal 9 (SIGKILL)"],
    ]);
    // A later stop has nothing to stop.
    await w.capture.stop();
    expect(w.states).toEqual([true, false]);
  });

  it.each([
    ["Permission denied", "Доступ к микрофону запрещен"],
    ["a recording is already running", "a recording is already running"],
  ])(
    "a start refused with %j reports false and the toast, and hands nothing on",
    async (refusal, shown) => {
      const w = world({ startFails: refusal });
      await w.capture.start();
      expect(w.states).toEqual([false]);
      expect(w.capture.isRecording()).toBe(false);
      expect(w.toasts.map((t) => t.description)).toEqual([shown]);
      expect(w.listening()).toBe(false);
      expect(w.completed).toEqual([]);
    },
  );

  it("a second start while one runs or is starting does nothing", async () => {
    const w = world({});
    const first = w.capture.start();
    await w.capture.start();
    await first;
    await w.capture.start();
    expect(w.folders).toHaveLength(1);
    expect(w.states).toEqual([true]);
  });
});
