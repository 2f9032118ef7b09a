import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../../test-support/memoryStorage";
import type { SecretStore } from "./secretStore";
import {
  API_KEY_SETTING,
  SPEECH_MODEL_SETTING,
  forgetSecretStore,
  getApiKey,
  getSpeechModel,
  hasApiKey,
  keepApiKeyInSecretStore,
  pricePerSecond,
  setApiKey,
  setSpeechModel,
} from "./transcriptionSettings";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  forgetSecretStore();
  vi.restoreAllMocks();
});

describe("speech model setting", () => {
  it.each([
    ["absent", null, "universal-2"],
    ["universal-3-pro", "universal-3-pro", "universal-3-pro"],
    ["unknown id", "nano", "universal-2"],
    ["empty", "", "universal-2"],
  ])("stored %s reads as the right model", (_case, stored, expected) => {
    if (stored !== null) storage.setItem(SPEECH_MODEL_SETTING, stored);
    expect(getSpeechModel()).toBe(expected);
  });

  it("stores known ids and ignores others", () => {
    setSpeechModel("universal-3-pro");
    setSpeechModel("best");
    expect(storage.getItem(SPEECH_MODEL_SETTING)).toBe("universal-3-pro");
  });
});

describe("prices", () => {
  it.each([
    ["universal-2", true, 0.17],
    ["universal-3-pro", true, 0.23],
    ["universal-2", false, 0.15],
    ["universal-3-pro", false, 0.21],
    ["unknown", false, 0.15],
    ["unknown", true, 0.17],
  ])("one hour of %s with speaker labels %s costs %s", (model, labels, perHour) => {
    expect(3600 * pricePerSecond(model, labels)).toBeCloseTo(perHour, 12);
  });

  it("defaults to the chosen model without speaker labels", () => {
    setSpeechModel("universal-3-pro");
    expect(3600 * pricePerSecond()).toBeCloseTo(0.21, 12);
  });
});

describe("API key in local storage", () => {
  it("stores a key, and an empty key removes it", async () => {
    expect(hasApiKey()).toBe(false);
    await setApiKey("key-1234");
    expect([getApiKey(), hasApiKey(), storage.getItem(API_KEY_SETTING)]).toEqual([
      "key-1234",
      true,
      "key-1234",
    ]);
    await setApiKey("");
    expect([getApiKey(), hasApiKey(), storage.getItem(API_KEY_SETTING)]).toEqual(["", false, null]);
  });

  it("counts an empty stored key as none", () => {
    storage.setItem(API_KEY_SETTING, "");
    expect(hasApiKey()).toBe(false);
  });
});

class FakeSecretStore implements SecretStore {
  readonly secrets = new Map<string, string>();
  unavailable = false;
  refuseWrites = false;
  async get(name: string) {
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
    await keepApiKeyInSecretStore(store);
    expect(getApiKey()).toBe("old-key");
    expect(store.secrets.get(API_KEY_SETTING)).toBe("old-key");
    expect(storage.getItem(API_KEY_SETTING)).toBeNull();
  });

  it("reads, stores and removes the key in the store only", async () => {
    const store = new FakeSecretStore();
    store.secrets.set(API_KEY_SETTING, "kept");
    await keepApiKeyInSecretStore(store);
    expect(getApiKey()).toBe("kept");
    await setApiKey("new-key");
    expect([store.secrets.get(API_KEY_SETTING), storage.getItem(API_KEY_SETTING)]).toEqual([
      "new-key",
      null,
    ]);
    await setApiKey("");
    expect([hasApiKey(), store.secrets.has(API_KEY_SETTING)]).toEqual([false, false]);
  });

  it("keeps the key in local storage when no store is reachable", async () => {
    const store = new FakeSecretStore();
    store.unavailable = true;
    storage.setItem(API_KEY_SETTING, "local-key");
    await keepApiKeyInSecretStore(store);
    expect(getApiKey()).toBe("local-key");
    await setApiKey("other");
    expect(storage.getItem(API_KEY_SETTING)).toBe("other");
  });

  it("falls back to local storage when the store refuses a write, losing nothing", async () => {
    const store = new FakeSecretStore();
    await keepApiKeyInSecretStore(store);
    store.refuseWrites = true;
    await setApiKey("fresh");
    expect([getApiKey(), storage.getItem(API_KEY_SETTING)]).toEqual(["fresh", "fresh"]);
  });

  it("never writes the key to the log", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = new FakeSecretStore();
    store.refuseWrites = true;
    storage.setItem(API_KEY_SETTING, "secret-key-value");
    await keepApiKeyInSecretStore(store);
    await setApiKey("another-secret");
    const logged = JSON.stringify(warn.mock.calls);
    expect(logged).not.toContain("secret-key-value");
    expect(logged).not.toContain("another-secret");
  });
});
