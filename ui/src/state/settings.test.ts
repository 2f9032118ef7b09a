import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../../test-support/memoryStorage";
import type { SecretStore } from "../services/secretStore";
import { DEFAULT_SERVICE_ADDRESSES } from "../services/serviceAddresses";
import { transcriptRequestBody } from "../services/transcriptionClient";
import { API_KEY_SETTING, SPEECH_MODEL_SETTING } from "../services/transcriptionSettings";
import { createSettingsStore, openSettingsStore } from "./settings";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

const open = (secrets: SecretStore | null = null) =>
  createSettingsStore({ storage, secrets, addresses: DEFAULT_SERVICE_ADDRESSES });
const apiKey = (settings: { getState(): { apiKey: string } }) => settings.getState().apiKey;

describe("API key in local storage", () => {
  it("stores a key, and an empty key removes it", async () => {
    const settings = await open();
    expect(apiKey(settings)).toBe("");
    await settings.setApiKey("key-1234");
    expect([apiKey(settings), storage.getItem(API_KEY_SETTING)]).toEqual(["key-1234", "key-1234"]);
    await settings.setApiKey("");
    expect([apiKey(settings), storage.getItem(API_KEY_SETTING)]).toEqual(["", null]);
  });

  it("keeps the stored key while a new one is typed, until it is saved", async () => {
    const settings = await open();
    await settings.setApiKey("old-key");
    settings.beginKeyChange();
    expect(settings.getState()).toMatchObject({ apiKey: "old-key", changingKey: true });
    settings.cancelKeyChange();
    expect(settings.getState()).toMatchObject({ apiKey: "old-key", changingKey: false });
    expect(storage.getItem(API_KEY_SETTING)).toBe("old-key");
    settings.beginKeyChange();
    await settings.setApiKey("new-key");
    expect(settings.getState()).toMatchObject({ apiKey: "new-key", changingKey: false });
    expect(storage.getItem(API_KEY_SETTING)).toBe("new-key");
  });

  it("counts an empty stored key as none", async () => {
    storage.setItem(API_KEY_SETTING, "");
    expect(apiKey(await open())).toBe("");
  });
});

class FakeSecretStore implements SecretStore {
  readonly secrets = new Map<string, string>();
  unavailable = false;
  refuseWrites = false;
  /** Until resolved, reads wait (a keyring that is slow to answer, or never answers). */
  answer: Promise<void> = Promise.resolve();
  /** Holds reads back until the returned function is called. */
  holdAnswers(): () => void {
    let release = () => {};
    this.answer = new Promise((resolve) => (release = resolve));
    return release;
  }
  async get(name: string) {
    await this.answer;
    if (this.unavailable) throw "unavailable";
    return this.secrets.get(name) ?? null;
  }
  async set(name: string, value: string) {
    if (this.unavailable || this.refuseWrites) throw "unavailable";
    this.secrets.set(name, value);
  }
  async delete(name: string) {
    if (this.unavailable || this.refuseWrites) throw "unavailable";
    this.secrets.delete(name);
  }
}

describe("API key in the protected store", () => {
  it("moves a key left in local storage into the store", async () => {
    const store = new FakeSecretStore();
    storage.setItem(API_KEY_SETTING, "old-key");
    const settings = await open(store);
    expect(apiKey(settings)).toBe("old-key");
    expect(store.secrets.get(API_KEY_SETTING)).toBe("old-key");
    expect(storage.getItem(API_KEY_SETTING)).toBeNull();
  });

  it("reads, stores and removes the key in the store only", async () => {
    const store = new FakeSecretStore();
    store.secrets.set(API_KEY_SETTING, "kept");
    const settings = await open(store);
    expect(apiKey(settings)).toBe("kept");
    await settings.setApiKey("new-key");
    expect([store.secrets.get(API_KEY_SETTING), storage.getItem(API_KEY_SETTING)]).toEqual([
      "new-key",
      null,
    ]);
    await settings.setApiKey("");
    expect([apiKey(settings), store.secrets.has(API_KEY_SETTING)]).toEqual(["", false]);
  });

  it("keeps the key in local storage when no store is reachable", async () => {
    const store = new FakeSecretStore();
    store.unavailable = true;
    storage.setItem(API_KEY_SETTING, "local-key");
    const settings = await open(store);
    expect(apiKey(settings)).toBe("local-key");
    await settings.setApiKey("other");
    expect(storage.getItem(API_KEY_SETTING)).toBe("other");
  });

  it("falls back to local storage when the store refuses a write, losing nothing", async () => {
    const store = new FakeSecretStore();
    const settings = await open(store);
    store.refuseWrites = true;
    await settings.setApiKey("fresh");
    expect([apiKey(settings), storage.getItem(API_KEY_SETTING)]).toEqual(["fresh", "fresh"]);
    store.refuseWrites = false;
    await settings.setApiKey("later");
    expect([store.secrets.has(API_KEY_SETTING), storage.getItem(API_KEY_SETTING)]).toEqual([
      false,
      "later",
    ]);
  });

  it("never writes the key to the log", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = new FakeSecretStore();
    store.refuseWrites = true;
    storage.setItem(API_KEY_SETTING, "secret-key-value");
    const settings = await open(store);
    await settings.setApiKey("another-secret");
    const logged = JSON.stringify(warn.mock.calls);
    expect(logged).not.toContain("secret-key-value");
    expect(logged).not.toContain("another-secret");
  });
});

describe("reading the key at start-up", () => {
  const openWith = (store: SecretStore) =>
    openSettingsStore({ storage, secrets: store, addresses: DEFAULT_SERVICE_ADDRESSES });

  it("opens at once and has the key when the store answers", async () => {
    const store = new FakeSecretStore();
    store.secrets.set(API_KEY_SETTING, "kept");
    const answer = store.holdAnswers();
    const settings = openWith(store);
    expect(settings.getState()).toMatchObject({ apiKey: "", apiKeyLoaded: false });
    answer();
    await settings.whenApiKeyLoaded();
    expect(settings.getState()).toMatchObject({ apiKey: "kept", apiKeyLoaded: true });
  });

  it("gives up on a store that does not answer within 2 s, for the whole run", async () => {
    vi.useFakeTimers();
    try {
      const store = new FakeSecretStore();
      store.answer = new Promise(() => {});
      storage.setItem(API_KEY_SETTING, "local-key");
      const settings = openWith(store);
      await vi.advanceTimersByTimeAsync(1999);
      expect(settings.getState().apiKeyLoaded).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(settings.getState()).toMatchObject({ apiKey: "local-key", apiKeyLoaded: true });
      store.answer = Promise.resolve();
      await settings.setApiKey("typed");
      expect([storage.getItem(API_KEY_SETTING), store.secrets.size]).toEqual(["typed", 0]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps a key typed while the key is read, and stores it where the key is kept", async () => {
    const store = new FakeSecretStore();
    store.secrets.set(API_KEY_SETTING, "old");
    const answer = store.holdAnswers();
    const settings = openWith(store);
    const saved = settings.setApiKey("typed");
    answer();
    await saved;
    expect([settings.getState().apiKey, store.secrets.get(API_KEY_SETTING)]).toEqual([
      "typed",
      "typed",
    ]);
    expect(storage.getItem(API_KEY_SETTING)).toBeNull();
  });
});

describe("transcription options", () => {
  it("carry the key, the service's address and the model chosen, which the request names", async () => {
    storage.setItem(API_KEY_SETTING, "key-1");
    storage.setItem(SPEECH_MODEL_SETTING, "universal-3-pro");
    const settings = await createSettingsStore({
      storage,
      secrets: null,
      addresses: { ...DEFAULT_SERVICE_ADDRESSES, transcriptionRestUrl: "http://fake.test" },
    });
    const options = settings.transcriptionOptions();
    expect(options).toEqual({
      apiKey: "key-1",
      baseUrl: "http://fake.test",
      speechModel: "universal-3-pro",
    });
    expect(transcriptRequestBody("u", options).speech_models).toEqual([
      "universal-3-pro",
      "universal-2",
    ]);
    settings.chooseSpeechModel("universal-2");
    settings.chooseSpeechModel("nano");
    expect(settings.transcriptionOptions().speechModel).toBe("universal-2");
    expect(storage.getItem(SPEECH_MODEL_SETTING)).toBe("universal-2");
  });
});
