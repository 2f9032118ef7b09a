import { beforeEach, describe, expect, it } from "vitest";
import { MemoryStorage } from "../../test-support/memoryStorage";
import {
  SPEECH_MODEL_SETTING,
  loadSpeechModel,
  pricePerSecond,
  storeSpeechModel,
} from "./transcriptionSettings";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
});

describe("speech model setting", () => {
  it.each([
    ["absent", null, "universal-2"],
    ["universal-3-pro", "universal-3-pro", "universal-3-pro"],
    ["unknown id", "nano", "universal-2"],
    ["empty", "", "universal-2"],
  ])("stored %s reads as the right model", (_case, stored, expected) => {
    if (stored !== null) storage.setItem(SPEECH_MODEL_SETTING, stored);
    expect(loadSpeechModel(storage)).toBe(expected);
  });

  it("stores known ids and ignores others", () => {
    storeSpeechModel(storage, "universal-3-pro");
    storeSpeechModel(storage, "best");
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

  it("prices the chosen model without speaker labels by default", () => {
    storeSpeechModel(storage, "universal-3-pro");
    expect(3600 * pricePerSecond(loadSpeechModel(storage))).toBeCloseTo(0.21, 12);
  });
});
