// Native capture of the desktop window: the host's capture helper records the microphone with the
// system's audio into a new recording folder; this store starts it, follows its events (levels and
// time) and stops it, then hands the finished file on.
import { recordingTimestamp } from "../../library";
import type { NativeRecordingEvent, RecorderService, Unlisten } from "../../platform";
import { createStore } from "../store";
import { messageOf, notifyFailure, type Notify } from "../notices";
import { startFailure, type Capture, type CaptureState } from "./capture";

/** A finished capture: its file already lies in its recording folder. */
export interface CompletedRecording {
  file: File;
  /** Seconds. */
  duration: number;
  startTime: Date;
  folderId: string;
}

/** A capture that ended without its file being finished: its folder may hold partial audio. */
export interface BrokenRecording {
  /** Seconds of audio reported before it ended. */
  duration: number;
  startTime: Date;
  folderId: string;
}

export interface NativeCaptureServices {
  recorder: Pick<
    RecorderService,
    "startNativeRecording" | "stopNativeRecording" | "onRecordingEvent"
  >;
  /** Makes the recording folder for a capture started at `startedAt`. */
  beginRecording(startedAt: Date): Promise<{ id: string; folder: string }>;
  readFile(path: string): Promise<Uint8Array<ArrayBuffer>>;
  onRecordingComplete(recording: CompletedRecording): void;
  onRecordingBroken(recording: BrokenRecording): void;
  onRecordingStateChange(recording: boolean): void;
  notify: Notify;
  now(): Date;
  log: Pick<Console, "error">;
  /** How long a stop waits for the helper's last event (milliseconds). */
  stopWaitMs?: number;
}

type Outcome = { done: true; path: string; t?: number } | { done: false; message: string };

interface Session {
  id: string;
  startTime: Date;
  seconds: number;
  stopping: boolean;
  outcome: Promise<Outcome>;
  settle(outcome: Outcome): void;
  unlisten: Unlisten | null;
}

export const STOP_WAIT_MS = 30_000;
export const STOP_TIMEOUT_MESSAGE = "Программа записи не ответила после остановки";

export type NativeCapture = Capture;

export function createNativeCapture(services: NativeCaptureServices): NativeCapture {
  const store = createStore<CaptureState>({
    recording: false,
    paused: false,
    seconds: 0,
    levels: null,
  });
  const { notify, log } = services;
  let active = false;
  let session: Session | null = null;

  function newSession(id: string, startTime: Date): Session {
    let settle: (outcome: Outcome) => void = () => {};
    const outcome = new Promise<Outcome>((resolve) => (settle = resolve));
    return { id, startTime, seconds: 0, stopping: false, outcome, settle, unlisten: null };
  }

  function follow(current: Session, event: NativeRecordingEvent) {
    if (event.type === "level") {
      current.seconds = Math.max(0, Math.floor(event.t));
      if (session === current) {
        store.setState({
          seconds: current.seconds,
          levels: { mic: event.mic, system: event.system },
        });
      }
    } else if (event.type === "done") {
      current.settle({ done: true, path: event.path, t: event.t });
    } else if (event.type === "error") {
      current.settle({ done: false, message: event.message });
    }
  }

  function leaveRecordingState() {
    active = false;
    store.setState({ recording: false, seconds: 0, levels: null });
    services.onRecordingStateChange(false);
  }

  async function finish(current: Session, outcome: Outcome) {
    current.unlisten?.();
    if (session === current) session = null;
    leaveRecordingState();
    const broken = () =>
      services.onRecordingBroken({
        duration: current.seconds,
        startTime: current.startTime,
        folderId: current.id,
      });
    if (!outcome.done) {
      log.error("Native stop error:", outcome.message);
      notifyFailure(notify, "Ошибка записи", new Error(outcome.message));
      broken();
      return;
    }
    try {
      const bytes = await services.readFile(outcome.path);
      const name = `${recordingTimestamp(current.startTime)}.m4a`;
      services.onRecordingComplete({
        file: new File([bytes], name, { type: "audio/m4a" }),
        duration: typeof outcome.t === "number" ? outcome.t : current.seconds,
        startTime: current.startTime,
        folderId: current.id,
      });
    } catch (error) {
      log.error("Native stop error:", error);
      notifyFailure(notify, "Ошибка записи", error);
      broken();
    }
  }

  async function start() {
    if (active) return;
    active = true;
    const startTime = services.now();
    store.setState({ seconds: 0, levels: null });
    let current: Session | null = null;
    try {
      const made = await services.beginRecording(startTime);
      current = newSession(made.id, startTime);
      const started = current;
      started.unlisten = services.recorder.onRecordingEvent((event) => follow(started, event));
      // A helper that ends on its own (killed, capture lost) finishes the recording at once.
      void started.outcome.then((outcome) => {
        if (!started.stopping && session === started) void finish(started, outcome);
      });
      session = started;
      await services.recorder.startNativeRecording(made.folder);
      store.setState({ recording: true });
      services.onRecordingStateChange(true);
    } catch (error) {
      log.error("Native recording error:", error);
      current?.unlisten?.();
      session = null;
      active = false;
      store.setState({ recording: false, seconds: 0, levels: null });
      services.onRecordingStateChange(false);
      notifyFailure(notify, "Ошибка записи", startFailure(error));
    }
  }

  async function stop() {
    const current = session;
    if (!current || current.stopping) return;
    current.stopping = true;
    active = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<Outcome>((resolve) => {
      timer = setTimeout(
        () => resolve({ done: false, message: STOP_TIMEOUT_MESSAGE }),
        services.stopWaitMs ?? STOP_WAIT_MS,
      );
    });
    try {
      await services.recorder.stopNativeRecording();
    } catch (error) {
      // The helper may have ended just before: its last event still decides.
      current.settle({ done: false, message: messageOf(error) });
    }
    const outcome = await Promise.race([current.outcome, timedOut]);
    clearTimeout(timer);
    await finish(current, outcome);
  }

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    start,
    stop,
    isRecording: () => active,
  };
}
