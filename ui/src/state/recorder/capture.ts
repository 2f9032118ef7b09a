// What the recorder panel shows and drives, whichever way it records: native capture through the
// host's helper (desktop window) or the browser's own media capture.
import type { Store } from "../store";
import { messageOf } from "../notices";

export interface Levels {
  /** Peak levels, 1.0 is full scale. */
  mic: number;
  system: number;
}

export interface CaptureState {
  recording: boolean;
  /** Browser capture only. */
  paused: boolean;
  /** The shown time in whole seconds. */
  seconds: number;
  /** The last level report of a native capture; null otherwise. */
  levels: Levels | null;
}

export interface Capture extends Store<CaptureState> {
  start(): Promise<void>;
  stop(): Promise<void>;
  /** The immediate flag: set when a start begins, cleared when a stop begins. */
  isRecording(): boolean;
  /** Present where a recording can pause (browser capture). */
  pause?(): void;
  resume?(): void;
}

/** A start failure as the toast shows it: a refused microphone in the user's words. */
export function startFailure(error: unknown): Error {
  const message = messageOf(error);
  return new Error(message === "Permission denied" ? "Доступ к микрофону запрещен" : message);
}
