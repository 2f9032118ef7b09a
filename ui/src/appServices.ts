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
import { desktopDownloadUrl } from "./window/links";
import { notifyAnywhere } from "./window/notify";
import type { AppServices } from "./window/services";
import { readMetadataDuration } from "./audio/metadataDuration";
import { createTranscriptionSession } from "./state/transcription/transcriptionSession";
import { createSpeakerNaming } from "./state/speakers/speakerNamingStore";
import { buildVoiceClip } from "./services/voiceSample";
import { createUpdateStore } from "./state/update";
import { toMono16kWav } from "./audio/audioConversion";
import { openLiveSession } from "./services/liveSession";
import { createLiveAudioGraph, openLiveMicrophone } from "./state/live/liveAudioGraph";
import { createLivePanel } from "./state/live/livePanel";
import { startParallelRecorder } from "./state/live/parallelRecorder";
import { createCallDetection } from "./state/recorder/callDetection";
import { createCallMonitor } from "./state/recorder/callMonitor";
import { createRecorder } from "./state/recorder/recorder";
import { createRecordingsStore } from "./state/recordings/recordings";
import type { RecordingsServices } from "./state/recordings/recordingsServices";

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
  const activeLibrary = () =>
    library !== null && dataFolder.getState().dataRoot !== null ? library : null;
  // The online services as every store that transcribes reaches them.
  const transcription: Omit<RecordingsServices, "library" | "notify" | "log"> = {
    transcribe: (audio, options, onProgress) =>
      transcribe(audio, { ...settings.transcriptionOptions(), ...options }, onProgress),
    identifySpeakers: (audio, references) =>
      identifySpeakers(audio, references, {
        baseUrl: settings.getState().addresses.makerServerUrl,
      }),
    speechModel: () => settings.getState().speechModel,
    addSpend: spend.add,
    now: () => new Date(),
  };
  const recordings = createRecordingsStore({
    ...transcription,
    library: activeLibrary,
    notify: notifyAnywhere,
    log: console,
  });
  const transcriptionSession = createTranscriptionSession({
    ...transcription,
    notify: notifyAnywhere,
    library: activeLibrary,
    recordingName: () => session.getState().recordingName,
    clearRecordingName: () => session.setRecordingName(""),
    recordingsChanged: () => void recordings.reload(),
    readDuration: readMetadataDuration,
    copyText: (text) => platform.clipboard.writeText(text),
    saveDownload: (fileName, data) => platform.downloads.save(fileName, data),
    log: console,
  });
  const speakerNaming = createSpeakerNaming({
    library: activeLibrary,
    createVoiceprint: (clip) =>
      createVoiceprint(clip, { baseUrl: settings.getState().addresses.makerServerUrl }),
    buildVoiceClip,
    notify: notifyAnywhere,
    log: console,
  });
  const recorder = createRecorder({
    platform,
    library,
    session,
    transcriptionSession,
    storage,
    convertToWav: toMono16kWav,
    notify: notifyAnywhere,
    log: console,
  });
  session.attachRecorder(recorder.handle);
  const callDetection =
    host === null
      ? null
      : createCallDetection({
          host: host.recorder,
          monitor: createCallMonitor(host.recorder),
          recorder: session.recorder,
          notify: notifyAnywhere,
          log: console,
        });
  const live = createLivePanel({
    hasApiKey: () => settings.getState().apiKey !== "",
    openMicrophone: openLiveMicrophone,
    startRecorder: startParallelRecorder,
    createAudioGraph: createLiveAudioGraph,
    openSession: (callbacks) =>
      openLiveSession(callbacks, {
        apiKey: settings.getState().apiKey,
        streamingUrl: settings.getState().addresses.transcriptionStreamingUrl,
      }),
    toWav: toMono16kWav,
    onComplete: (ended) => void transcriptionSession.takeLiveSession(ended),
    notify: notifyAnywhere,
    now: () => new Date(),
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
    recordings,
    transcriptionSession,
    speakerNaming,
    update,
    recorder,
    callDetection,
    live,
  };
}
