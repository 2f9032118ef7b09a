// The transcription service's transcript object (the fields this application reads) and the
// client's own types.

export interface Utterance {
  speaker: string;
  /** Milliseconds from the start of the audio. */
  start?: number;
  end?: number;
  text: string;
}

export interface Transcript {
  id: string;
  status: string;
  error?: string;
  text?: string | null;
  utterances?: Utterance[] | null;
  language_code?: string | null;
  /** Seconds. */
  audio_duration?: number | null;
  [field: string]: unknown;
}

/** Where the service is and the user's key for it. */
export interface ServiceAccess {
  /** REST base of the service, without a trailing slash. */
  baseUrl: string;
  apiKey: string;
}

export interface TranscriptionOptions {
  speakerLabels?: boolean;
  languageDetection?: boolean;
  languageCode?: string | null;
  speechModel?: string;
}

export interface TranscriptionProgress {
  stage: "uploading" | "transcribing";
  status: string;
}

export interface TranscriptionResult {
  text: string;
  raw: Transcript;
}
