// The transcription session of the window, one store over four jobs: taking a file in (upload,
// recording, live session) and storing it as a new recording, transcribing it with progress,
// storing the transcript with its speaker identification, and the copy and downloads. The
// recordings store is told when the library's list changed.
import { createStore, type Store } from "../store";
import { createExports } from "./exports";
import { createIntake } from "./intake";
import type { SessionParts } from "./sessionParts";
import type { TranscriptionSessionServices } from "./sessionServices";
import { initialSessionState, type TranscriptionSessionState } from "./sessionState";
import { createTranscriptStorage } from "./storeAndIdentify";
import { createTranscribe } from "./transcribe";

export function createTranscriptionSession(services: TranscriptionSessionServices) {
  const parts: SessionParts = {
    store: createStore<TranscriptionSessionState>(initialSessionState()),
    services,
  };
  const { storeCurrentTranscript } = createTranscriptStorage(parts);
  return {
    store: parts.store as Store<TranscriptionSessionState>,
    ...createIntake(parts),
    storeCurrentTranscript,
    ...createTranscribe(parts, storeCurrentTranscript),
    ...createExports(parts),
  };
}

export type TranscriptionSession = ReturnType<typeof createTranscriptionSession>;
