// What every transcription of the window asks of the service: speakers told apart, the language
// detected, the chosen speech model.
import type { TranscriptionOptions } from "../../services/transcriptTypes";

export const transcriptionOptions = (speechModel: string): TranscriptionOptions => ({
  speakerLabels: true,
  languageDetection: true,
  speechModel,
});
