// The state of the work column's transcription session: the current file, its estimates, and a
// running transcription and its result.
import type { TranscriptionProgress } from "../../services/transcriptTypes";

export interface TranscriptionSessionState {
  currentFile: File | null;
  /** Temporary address of the current file (blob: URL), released when replaced. */
  fileAddress: string | null;
  /** Seconds; null while unknown (an upload whose metadata is not read yet or unreadable). */
  fileDuration: number | null;
  /** US dollars. */
  estimatedCost: number | null;
  estimatedSeconds: number | null;
  recordingStartedAt: Date | null;
  /** The recording folder that the current file is stored in, once stored. */
  savedFolderId: string | null;
  autoSaving: boolean;
  savingTranscript: boolean;
  dragging: boolean;

  transcribing: boolean;
  progress: TranscriptionProgress | null;
  transcriptionStartedAt: number | null;
  elapsedSeconds: number;
  progressPercent: number;
  transcriptText: string;
  languageCode: string | null;
}

export const initialSessionState = (): TranscriptionSessionState => ({
  currentFile: null,
  fileAddress: null,
  fileDuration: null,
  estimatedCost: null,
  estimatedSeconds: null,
  recordingStartedAt: null,
  savedFolderId: null,
  autoSaving: false,
  savingTranscript: false,
  dragging: false,
  transcribing: false,
  progress: null,
  transcriptionStartedAt: null,
  elapsedSeconds: 0,
  progressPercent: 0,
  transcriptText: "",
  languageCode: null,
});
