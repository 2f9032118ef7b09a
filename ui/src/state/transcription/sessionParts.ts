// What each job of the transcription session works on: the session's store and its services.
import type { WritableStore } from "../store";
import type { TranscriptionSessionServices } from "./sessionServices";
import type { TranscriptionSessionState } from "./sessionState";

export interface SessionParts {
  store: WritableStore<TranscriptionSessionState>;
  services: TranscriptionSessionServices;
}
