// The user's API key and chosen speech model, as stored.
//
// The model lives in local storage. The key lives in the host's protected credential store where
// one can be reached (desktop window), else in local storage. The key is never written to the
// log. These functions hold no state: the window's settings store owns the key's value and
// which store keeps it.
import type { SecretStore } from "./secretStore";
import type { SettingsStorage } from "./settingsStorage";
import { DEFAULT_SPEECH_MODEL, isKnownSpeechModel, priceForModel } from "./speechModels";

export const API_KEY_SETTING = "assemblyai_api_key";
export const SPEECH_MODEL_SETTING = "assemblyai_model";

/**
 * How long the protected store may take to answer while the key is read at start-up. A store
 * that takes longer (a keyring waiting to be unlocked or started, a bus that does not answer)
 * counts as unreachable for the rest of the run.
 */
export const SECRET_STORE_ANSWER_MS = 2000;

export interface LoadedApiKey {
  key: string;
  /** The protected store that keeps the key from now on; null: local storage keeps it. */
  secrets: SecretStore | null;
}

/**
 * Reads the key. With a protected store: reads the key kept there, moves a key that an earlier
 * version left in local storage into it, and keeps the key there from then on. When the store
 * cannot be reached the key stays in local storage.
 */
export async function loadApiKey(
  storage: SettingsStorage | undefined,
  secrets: SecretStore | null,
  answerMs = SECRET_STORE_ANSWER_MS,
): Promise<LoadedApiKey> {
  const leftover = storage?.getItem(API_KEY_SETTING) ?? "";
  if (secrets === null) return { key: leftover, secrets: null };
  let stored: string;
  try {
    stored = (await answeredWithin(secrets.get(API_KEY_SETTING), answerMs)) ?? "";
  } catch (error) {
    console.warn("Secret store unavailable, the API key stays in local storage:", errorText(error));
    return { key: leftover, secrets: null };
  }
  if (!stored && leftover) {
    try {
      await answeredWithin(secrets.set(API_KEY_SETTING, leftover), answerMs);
      stored = leftover;
    } catch (error) {
      console.warn("Could not move the API key to the secret store:", errorText(error));
      return { key: leftover, secrets: null };
    }
  }
  if (leftover) storage?.removeItem(API_KEY_SETTING);
  return { key: stored, secrets };
}

/**
 * Stores a non-empty key, removes the key when it is empty. Returns the protected store to keep
 * using: when it refuses the write, the key is kept in local storage instead so that it is not
 * lost, and null is returned.
 */
export async function storeApiKey(
  storage: SettingsStorage | undefined,
  secrets: SecretStore | null,
  key: string,
): Promise<SecretStore | null> {
  if (secrets !== null) {
    try {
      if (key) await secrets.set(API_KEY_SETTING, key);
      else await secrets.delete(API_KEY_SETTING);
      return secrets;
    } catch (error) {
      console.warn("Secret store write failed, using local storage:", errorText(error));
    }
  }
  if (key) storage?.setItem(API_KEY_SETTING, key);
  else storage?.removeItem(API_KEY_SETTING);
  return null;
}

export function loadSpeechModel(storage: SettingsStorage | undefined): string {
  const stored = storage?.getItem(SPEECH_MODEL_SETTING);
  return stored && isKnownSpeechModel(stored) ? stored : DEFAULT_SPEECH_MODEL;
}

/** Stores a known model id; others are ignored. */
export function storeSpeechModel(storage: SettingsStorage | undefined, id: string): void {
  if (isKnownSpeechModel(id)) storage?.setItem(SPEECH_MODEL_SETTING, id);
}

/** US dollars per second of audio. */
export function pricePerSecond(modelId: string, speakerLabels = false): number {
  return priceForModel(modelId, speakerLabels);
}

/** The call's answer, or a rejection when it takes longer than `ms`; a late answer is ignored. */
function answeredWithin<T>(call: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no answer within ${ms / 1000} s`)), ms);
    call.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
