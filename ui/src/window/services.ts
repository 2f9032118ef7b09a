// The services of the window, built once at start-up and handed down through one React context.
import { createContext, useContext } from "react";
import type { Library } from "../library";
import type { Platform } from "../platform";
import type { createVoiceprint, identifySpeakers } from "../services/voiceprintClient";
import type { transcribe } from "../services/transcriptionClient";
import type { DataFolderStore } from "../state/dataFolder";
import type { SessionStore } from "../state/session";
import type { SettingsStore } from "../state/settings";
import type { SpendStore } from "../state/spend";
import type { SpeakerNaming } from "../state/speakers/speakerNamingStore";
import type { TranscriptionSession } from "../state/transcription/transcriptionSession";
import type { LivePanel } from "../state/live/livePanel";
import type { CallDetection } from "../state/recorder/callDetection";
import type { Recorder } from "../state/recorder/recorder";
import type { RecordingsStore } from "../state/recordings/recordings";
import type { UpdateStore } from "../state/update";

export interface AppServices {
  platform: Platform;
  /** The recording library; null in a plain browser. */
  library: Library | null;
  transcription: { transcribe: typeof transcribe };
  voiceprints: {
    createVoiceprint: typeof createVoiceprint;
    identifySpeakers: typeof identifySpeakers;
  };
  settings: SettingsStore;
  spend: SpendStore;
  dataFolder: DataFolderStore;
  session: SessionStore;
  /** The library's recordings: the list, labels, and transcriptions of list recordings. */
  recordings: RecordingsStore;
  /** The work column's file and its transcription. */
  transcriptionSession: TranscriptionSession;
  /** The speakers of an opened transcript: naming them, people, companies, voiceprints. */
  speakerNaming: SpeakerNaming;
  /** The update banner's offer and installation (desktop mode). */
  update: UpdateStore;
  /** The recorder panel's capture and input preview, and the handle of the tray and auto-record. */
  recorder: Recorder;
  /** Auto-record of calls; the desktop window only. */
  callDetection: CallDetection | null;
  /** The live transcription panel. */
  live: LivePanel;
}

export const ServicesContext = createContext<AppServices | null>(null);

export function useServices(): AppServices {
  const services = useContext(ServicesContext);
  if (services === null) throw new Error("The window's services are not provided");
  return services;
}
