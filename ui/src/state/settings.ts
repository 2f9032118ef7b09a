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
  /** False until the key has been read (the protected store answers, or is given up on). */
  apiKeyLoaded: boolean;
  speechModel: string;
  addresses: ServiceAddresses;
  /** A new key is being typed; the stored key stays in use until one is saved. */
  changingKey: boolean;
}

export interface SettingsStore extends Store<SettingsState> {
  /** Resolves once the key has been read. */
  whenApiKeyLoaded(): Promise<void>;
  /** Stores a key, or removes it when empty; the state has it at once. */
  setApiKey(key: string): Promise<void>;
  /** Opens the entry of a new key, keeping the stored one. */
  beginKeyChange(): void;
  /** Closes the entry of a new key; the stored key is untouched. */
  cancelKeyChange(): void;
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

/**
 * Opens the settings at once; the key is read in the background (the protected store may be slow
 * to answer), with `apiKeyLoaded` false until then.
 */
export function openSettingsStore({ storage, secrets, addresses }: SettingsSources): SettingsStore {
  const store = createStore<SettingsState>({
    apiKey: "",
    apiKeyLoaded: false,
    speechModel: loadSpeechModel(storage),
    addresses,
    changingKey: false,
  });
  let keyStore: SecretStore | null = null;
  let keySetMeanwhile = false;
  const loading = loadApiKey(storage, secrets).then((loaded) => {
    keyStore = loaded.secrets;
    store.setState(
      keySetMeanwhile ? { apiKeyLoaded: true } : { apiKey: loaded.key, apiKeyLoaded: true },
    );
  });
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    whenApiKeyLoaded: () => loading,
    async setApiKey(key) {
      keySetMeanwhile = true;
      store.setState({ apiKey: key, changingKey: false });
      // Written where the key is kept, which is known once it has been read.
      await loading;
      const used = keyStore;
      const next = await storeApiKey(storage, used, key);
      if (keyStore === used) keyStore = next;
    },
    beginKeyChange: () => store.setState({ changingKey: true }),
    cancelKeyChange: () => store.setState({ changingKey: false }),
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

/** Opens the settings and waits until the key has been read. */
export async function createSettingsStore(sources: SettingsSources): Promise<SettingsStore> {
  const settings = openSettingsStore(sources);
  await settings.whenApiKeyLoaded();
  return settings;
}
