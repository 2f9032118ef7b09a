import { describe, expect, it } from "vitest";
import {
  acceptedEnd,
  acceptedStart,
  canCut,
  canExport,
  clipFileName,
  cutRange,
  parseTrimTime,
} from "./trimSelection";

describe("typed times", () => {
  it.each([
    ["1:30", 90],
    ["0:05", 5],
    ["2:7.5", 127.5],
    [" 1 : 30 ", 90],
    ["0:1,5", 1.5],
    ["90", 90],
    ["12.25", 12.25],
    ["12,5", 12.5],
    ["-3", -3],
    ["", 0],
    ["abc", 0],
    ["1:", 0],
    [":30", 0],
    ["1.5:30", 0],
    ["1:2:3", 0],
    ["12abc", 0],
  ])("%j reads as %d", (text, seconds) => {
    expect(parseTrimTime(text)).toBe(seconds);
  });

  const sixtySeconds = { start: 0, end: 60 };
  it.each([
    ["1:30", sixtySeconds, null],
    ["1:00", sixtySeconds, null],
    ["0:10", sixtySeconds, 10],
    ["0", { start: 5, end: 60 }, 0],
    ["-1", sixtySeconds, null],
    ["nonsense", { start: 5, end: 60 }, 0],
  ])("start %j over %j is %j", (text, selection, taken) => {
    expect(acceptedStart(text, selection)).toBe(taken);
  });

  it.each([
    ["0:40", { start: 10, end: 60 }, 40],
    ["5:00", { start: 10, end: 60 }, 300],
    ["0:10", { start: 10, end: 60 }, null],
    ["0:05", { start: 10, end: 60 }, null],
  ])("end %j over %j is %j", (text, selection, taken) => {
    expect(acceptedEnd(text, selection)).toBe(taken);
  });
});

describe("actions", () => {
  const idle = { ready: true, trimming: false, exporting: false, total: 60 };
  it.each([
    ["the whole recording", { start: 0, end: 60 }, idle, false],
    ["edges within 0.1 s", { start: 0.1, end: 59.9 }, idle, false],
    ["start moved", { start: 0.11, end: 60 }, idle, true],
    ["end moved", { start: 0, end: 59.89 }, idle, true],
    ["not ready", { start: 10, end: 40 }, { ...idle, ready: false }, false],
    ["while exporting", { start: 10, end: 40 }, { ...idle, exporting: true }, false],
    ["length unknown, end only", { start: 0, end: 30 }, { ...idle, total: 0 }, false],
    ["length unknown, start moved", { start: 5, end: 30 }, { ...idle, total: 0 }, true],
  ])("cut of %s: %j", (_, selection, state, enabled) => {
    expect(canCut(selection, state)).toBe(enabled);
  });

  it.each([
    ["the whole recording", { start: 0, end: 60 }, idle, true],
    ["an empty selection", { start: 0, end: 0 }, idle, false],
    ["while cutting", { start: 0, end: 60 }, { ...idle, trimming: true }, false],
    ["not ready", { start: 0, end: 60 }, { ...idle, ready: false }, false],
  ])("export of %s", (_, selection, state, enabled) => {
    expect(canExport(selection, state)).toBe(enabled);
  });

  it("cuts an end typed beyond the audio at the audio's end", () => {
    expect(cutRange({ start: 10, end: 300 }, 60)).toEqual({ start: 10, end: 60 });
    expect(cutRange({ start: 10, end: 40 }, 60)).toEqual({ start: 10, end: 40 });
    expect(cutRange({ start: 10, end: 300 }, 0)).toEqual({ start: 10, end: 300 });
  });
});

describe("exported clip name", () => {
  it("is the UTC moment and the selection's whole minutes and seconds", () => {
    const now = new Date(Date.UTC(2026, 4, 26, 10, 34, 5, 678));
    expect(clipFileName(now, { start: 5, end: 90 })).toBe(
      "clip_2026-05-26T10-34-05_0m05s-1m30s.wav",
    );
    expect(clipFileName(now, { start: 5.9, end: 3725.99 })).toBe(
      "clip_2026-05-26T10-34-05_0m05s-62m05s.wav",
    );
  });
});
