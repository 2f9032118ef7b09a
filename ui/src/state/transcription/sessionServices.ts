// What the transcription session needs from the rest of the window; given once when the window
// starts, so that the session reads nothing from globals and tests can hand in their own.
import type { Library, Logger } from "../../library";
import type { IdentificationAnswer } from "../../services/speakerMatching";
import type {
  TranscriptionOptions,
  TranscriptionProgress,
  TranscriptionResult,
} from "../../services/transcriptTypes";
import type { ReferenceVoiceprint } from "../../services/voiceprintClient";
import type { Notify } from "../notices";

export interface TranscriptionLibrary {
  recordings: Pick<
    Library["recordings"],
    | "saveNewRecording"
    | "finishNativeRecording"
    | "saveTextFile"
    | "updateTextFile"
    | "loadAudioBlob"
  >;
  speakers: Pick<Library["speakers"], "saveRecordingSpeakerMeta" | "loadSpeakerDirectory">;
}

export interface TranscriptionSessionServices {
  transcribe(
    audio: Blob,
    options: TranscriptionOptions,
    onProgress?: (progress: TranscriptionProgress) => void,
  ): Promise<TranscriptionResult>;
  identifySpeakers(audio: Blob, references: ReferenceVoiceprint[]): Promise<IdentificationAnswer>;
  /** The chosen speech model. */
  speechModel(): string;
  /** Adds US dollars to the stored spend. */
  addSpend(amount: number): void;
  notify: Notify;
  /** The library while it is active (desktop window with a data folder), else null. */
  library(): TranscriptionLibrary | null;
  /** The recording name typed in the work column, and emptying it. */
  recordingName(): string;
  clearRecordingName(): void;
  /** The library's list of recordings changed: the recordings store reads it again. */
  recordingsChanged(): void;
  /** The duration in seconds from the file's metadata, or null when it cannot be read. */
  readDuration(file: File): Promise<number | null>;
  copyText(text: string): Promise<void>;
  /** Saves a file into the user's downloads; answers its path where the host saved it. */
  saveDownload(fileName: string, data: Blob): Promise<string | null>;
  now(): Date;
  log: Logger;
}
