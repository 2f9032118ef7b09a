// The user's API key and chosen speech model.
//
// The model lives in local storage. The key lives in the host's protected credential store once
// `keepApiKeyInSecretStore` has connected one (desktop window); until then, and whenever no store
// is reachable, it lives in local storage. The key is never written to the log.
import type { SecretStore } from "./secretStore";
import { localSettings } from "./settingsStorage";
import { DEFAULT_SPEECH_MODEL, isKnownSpeechModel, priceForModel } from "./speechModels";

export const API_KEY_SETTING = "assemblyai_api_key";
export const SPEECH_MODEL_SETTING = "assemblyai_model";

let secretStore: SecretStore | null = null;
let keyFromSecretStore = "";

/**
 * Moves the API key into the protected store: reads the key kept there, moves a key that an
 * earlier version left in local storage, and from then on reads and writes the key there.
 * When the store cannot be reached the key stays in local storage.
 */
export async function keepApiKeyInSecretStore(store: SecretStore): Promise<void> {
  let stored: string;
  try {
    stored = (await store.get(API_KEY_SETTING)) ?? "";
  } catch (error) {
    console.warn("Secret store unavailable, the API key stays in local storage:", errorText(error));
    return;
  }
  const leftover = localSettings()?.getItem(API_KEY_SETTING) ?? "";
  if (!stored && leftover) {
    try {
      await store.set(API_KEY_SETTING, leftover);
      stored = leftover;
    } catch (error) {
      console.warn("Could not move the API key to the secret store:", errorText(error));
      return;
    }
  }
  secretStore = store;
  keyFromSecretStore = stored;
  if (leftover) localSettings()?.removeItem(API_KEY_SETTING);
}

/** Back to local storage only; for tests and for a window without a host. */
export function forgetSecretStore(): void {
  secretStore = null;
  keyFromSecretStore = "";
}

export function getApiKey(): string {
  if (secretStore) return keyFromSecretStore;
  return localSettings()?.getItem(API_KEY_SETTING) ?? "";
}

export function hasApiKey(): boolean {
  return getApiKey() !== "";
}

/**
 * Stores a non-empty key, removes the key when it is empty. `getApiKey` sees the new value at
 * once; the promise settles when the store has it. When the protected store refuses the write,
 * the key is kept in local storage instead so that it is not lost.
 */
export async function setApiKey(key: string): Promise<void> {
  if (!secretStore) {
    writeLocalKey(key);
    return;
  }
  const store = secretStore;
  keyFromSecretStore = key;
  try {
    if (key) await store.set(API_KEY_SETTING, key);
    else await store.delete(API_KEY_SETTING);
  } catch (error) {
    console.warn("Secret store write failed, using local storage:", errorText(error));
    if (secretStore === store) forgetSecretStore();
    writeLocalKey(key);
  }
}

function writeLocalKey(key: string): void {
  const storage = localSettings();
  if (key) storage?.setItem(API_KEY_SETTING, key);
  else storage?.removeItem(API_KEY_SETTING);
}

export function getSpeechModel(): string {
  const stored = localSettings()?.getItem(SPEECH_MODEL_SETTING);
  return stored && isKnownSpeechModel(stored) ? stored : DEFAULT_SPEECH_MODEL;
}

export function setSpeechModel(id: string): void {
  if (isKnownSpeechModel(id)) localSettings()?.setItem(SPEECH_MODEL_SETTING, id);
}

/** US dollars per second of audio; defaults: the chosen model, speaker labels off. */
export function pricePerSecond(modelId: string = getSpeechModel(), speakerLabels = false): number {
  return priceForModel(modelId, speakerLabels);
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
