import { describe, expect, it } from "vitest";
import {
  browserRecordingName,
  chooseRecordingType,
  mixDownDescription,
  mixDownGain,
  NO_RECORDING_TYPE,
} from "./browserCaptureRules";

describe("browser capture rules", () => {
  it.each([
    [["audio/webm;codecs=opus", "audio/webm", "audio/mp4"], "audio/webm;codecs=opus"],
    [["audio/webm"], "audio/webm"],
    [["audio/mp4", "audio/ogg;codecs=opus"], "audio/ogg;codecs=opus"],
    [["audio/mp4"], "audio/mp4"],
  ])("supported %j → %s", (supported, chosen) => {
    expect(chooseRecordingType((type) => supported.includes(type))).toBe(chosen);
  });

  it("refuses when no type is supported", () => {
    expect(() => chooseRecordingType(() => false)).toThrow(NO_RECORDING_TYPE);
  });

  it.each([
    [1, 0.7],
    [2, 0.35],
    [4, 0.175],
  ])("%i channels mix at gain %f each", (channels, gain) => {
    expect(mixDownGain(channels)).toBeCloseTo(gain, 12);
  });

  it("describes the mix-down and names the file by its start", () => {
    expect(mixDownDescription(2)).toBe("2 каналов → моно");
    const start = new Date(2026, 4, 26, 13, 34);
    expect(browserRecordingName(start, true)).toBe("26.05.2026T13:34.wav");
    expect(browserRecordingName(start, false)).toBe("26.05.2026T13:34.webm");
  });
});
