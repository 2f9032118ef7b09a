// What the recordings store needs from the rest of the window; given once when the window
// starts, so that tests can hand in their own.
import type { Library, Logger } from "../../library";
import type { Notify } from "../notices";
import type {
  TranscriptionLibrary,
  TranscriptionSessionServices,
} from "../transcription/sessionServices";

export interface RecordingsLibrary extends TranscriptionLibrary {
  recordings: TranscriptionLibrary["recordings"] &
    Pick<Library["recordings"], "readRecordingsList">;
  labels: Library["labels"];
}

export interface RecordingsServices extends Pick<
  TranscriptionSessionServices,
  "transcribe" | "identifySpeakers" | "speechModel" | "addSpend" | "now"
> {
  /** The library while it is active (desktop window with a data folder), else null. */
  library(): RecordingsLibrary | null;
  notify: Notify;
  log: Logger;
}
