// Builds the window's services once, over the platform that the page runs on.
import { createLibrary } from "./library";
import type { Platform } from "./platform";
import { loadServiceAddresses } from "./services/serviceAddresses";
import { localSettings, type SettingsStorage } from "./services/settingsStorage";
import { transcribe } from "./services/transcriptionClient";
import { createVoiceprint, identifySpeakers } from "./services/voiceprintClient";
import { createDataFolderStore } from "./state/dataFolder";
import { createSessionStore } from "./state/session";
import { openSettingsStore } from "./state/settings";
import { createSpendStore } from "./state/spend";
import { copyText } from "./platform/clipboard";
import { saveDownload } from "./platform/downloads";
import { desktopDownloadUrl } from "./window/links";
import { notifyAnywhere } from "./window/notify";
import type { AppServices } from "./window/services";
import { readMetadataDuration } from "./audio/metadataDuration";
import { createTranscriptionSession } from "./state/transcription/transcriptionSession";
import { createSpeakerNaming } from "./state/speakers/speakerNamingStore";
import { buildVoiceClip } from "./services/voiceSample";
import { createUpdateStore } from "./state/update";

export async function createAppServices(
  platform: Platform,
  storage: SettingsStorage | undefined = localSettings(),
  reload: () => void = () => window.location.reload(),
): Promise<AppServices> {
  const { host } = platform;
  // The window is drawn without waiting for the bridge or the key: host calls wait for the
  // bridge themselves, and the settings read the key in the background.
  host?.ready().catch((error: unknown) => console.error("Host bridge failed to connect:", error));
  const library = host === null ? null : createLibrary(host);
  // The recordings list is the slowest thing the window shows: the host starts on it first.
  void library?.recordings.readRecordingsListAhead();
  const addresses = await loadServiceAddresses(host?.serviceAddresses);
  const settings = openSettingsStore({
    storage,
    secrets: host?.secrets ?? null,
    addresses,
  });
  const spend = createSpendStore(storage);
  const dataFolder = createDataFolderStore(library, reload);
  const session = createSessionStore(host?.recorder ?? null);
  const transcriptionSession = createTranscriptionSession({
    transcribe: (audio, options, onProgress) =>
      transcribe(audio, { ...settings.transcriptionOptions(), ...options }, onProgress),
    identifySpeakers: (audio, references) =>
      identifySpeakers(audio, references, {
        baseUrl: settings.getState().addresses.makerServerUrl,
      }),
    speechModel: () => settings.getState().speechModel,
    addSpend: spend.add,
    notify: notifyAnywhere,
    library: () => (library !== null && dataFolder.getState().dataRoot !== null ? library : null),
    recordingName: () => session.getState().recordingName,
    clearRecordingName: () => session.setRecordingName(""),
    readDuration: readMetadataDuration,
    copyText,
    saveDownload,
    now: () => new Date(),
    log: console,
  });
  const speakerNaming = createSpeakerNaming({
    library: () => (library !== null && dataFolder.getState().dataRoot !== null ? library : null),
    createVoiceprint: (clip) =>
      createVoiceprint(clip, { baseUrl: settings.getState().addresses.makerServerUrl }),
    buildVoiceClip,
    notify: notifyAnywhere,
    log: console,
  });
  const update = createUpdateStore({
    updater: host?.updater ?? null,
    process: host?.process ?? null,
    openDownload: async () =>
      host?.shell.openUrl(desktopDownloadUrl(settings.getState().addresses.makerServerUrl)),
    notify: notifyAnywhere,
    log: console,
  });
  // A new model prices the current file anew.
  let model = settings.getState().speechModel;
  settings.subscribe(() => {
    if (settings.getState().speechModel === model) return;
    model = settings.getState().speechModel;
    transcriptionSession.speechModelChanged();
  });
  return {
    platform,
    library,
    transcription: { transcribe },
    voiceprints: { createVoiceprint, identifySpeakers },
    settings,
    spend,
    dataFolder,
    session,
    transcriptionSession,
    speakerNaming,
    update,
  };
}
