// Builds the window's services once, over the platform that the page runs on.
import { createLibrary } from "./library";
import type { Platform } from "./platform";
import { loadServiceAddresses } from "./services/serviceAddresses";
import { localSettings, type SettingsStorage } from "./services/settingsStorage";
import { transcribe } from "./services/transcriptionClient";
import { createVoiceprint, identifySpeakers } from "./services/voiceprintClient";
import { createDataFolderStore } from "./state/dataFolder";
import { createSessionStore } from "./state/session";
import { createSettingsStore } from "./state/settings";
import { createSpendStore } from "./state/spend";
import type { AppServices } from "./window/services";

export async function createAppServices(
  platform: Platform,
  storage: SettingsStorage | undefined = localSettings(),
  reload: () => void = () => window.location.reload(),
): Promise<AppServices> {
  const { host } = platform;
  if (host !== null) {
    try {
      await host.ready();
    } catch (error) {
      console.error("Host bridge failed to connect:", error);
    }
  }
  const library = host === null ? null : createLibrary(host);
  const addresses = await loadServiceAddresses(host?.serviceAddresses);
  const settings = await createSettingsStore({
    storage,
    secrets: host?.secrets ?? null,
    addresses,
  });
  return {
    platform,
    library,
    transcription: { transcribe },
    voiceprints: { createVoiceprint, identifySpeakers },
    settings,
    spend: createSpendStore(storage),
    dataFolder: createDataFolderStore(library, reload),
    session: createSessionStore(host?.recorder ?? null, settings),
  };
}
