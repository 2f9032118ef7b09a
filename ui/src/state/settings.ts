// The window's settings: the API key (its one owner), the chosen speech model and the service
// addresses, with the actions that change them.
import type { SecretStore } from "../services/secretStore";
import type { ServiceAddresses } from "../services/serviceAddresses";
import type { SettingsStorage } from "../services/settingsStorage";
import {
  loadApiKey,
  loadSpeechModel,
  storeApiKey,
  storeSpeechModel,
} from "../services/transcriptionSettings";
import { isKnownSpeechModel } from "../services/speechModels";
import type { ServiceAccess } from "../services/transcriptTypes";
import { createStore, type Store } from "./store";

export interface SettingsState {
  apiKey: string;
  speechModel: string;
  addresses: ServiceAddresses;
}

export interface SettingsStore extends Store<SettingsState> {
  /** Stores a key, or removes it when empty; the state has it at once. */
  setApiKey(key: string): Promise<void>;
  chooseSpeechModel(id: string): void;
  /** What the transcription client needs: the service's address, the key and the model. */
  transcriptionOptions(): ServiceAccess & { speechModel: string };
}

export interface SettingsSources {
  storage: SettingsStorage | undefined;
  /** The host's protected credential store, where there is a host. */
  secrets: SecretStore | null;
  addresses: ServiceAddresses;
}

export async function createSettingsStore({
  storage,
  secrets,
  addresses,
}: SettingsSources): Promise<SettingsStore> {
  const loaded = await loadApiKey(storage, secrets);
  let keyStore = loaded.secrets;
  const store = createStore<SettingsState>({
    apiKey: loaded.key,
    speechModel: loadSpeechModel(storage),
    addresses,
  });
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    async setApiKey(key) {
      store.setState({ apiKey: key });
      const used = keyStore;
      const next = await storeApiKey(storage, used, key);
      if (keyStore === used) keyStore = next;
    },
    chooseSpeechModel(id) {
      if (!isKnownSpeechModel(id)) return;
      storeSpeechModel(storage, id);
      store.setState({ speechModel: id });
    },
    transcriptionOptions() {
      const { apiKey, speechModel, addresses } = store.getState();
      return { apiKey, baseUrl: addresses.transcriptionRestUrl, speechModel };
    },
  };
}
