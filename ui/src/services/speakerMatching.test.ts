import { describe, expect, it } from "vitest";
import {
  applyHighConfidenceNames,
  confidenceTier,
  matchSpeakers,
  type IdentificationSegment,
  type VoiceprintResult,
} from "./speakerMatching";

describe("confidence tiers", () => {
  it.each([
    [71, "high"],
    [70.01, "high"],
    [70, "mid"],
    [40, "mid"],
    [39, "low"],
    [0, "low"],
    [Number.NaN, "low"],
    [Number.POSITIVE_INFINITY, "low"],
    [undefined, "low"],
    [null, "low"],
    ["80" as unknown as number, "low"],
  ])("%s is %s", (confidence, tier) => {
    expect(confidenceTier(confidence)).toBe(tier);
  });
});

const segment = (diarizationSpeaker: string, start: number, end: number) =>
  ({ diarizationSpeaker, start, end }) satisfies IdentificationSegment;

describe("matching transcript labels to voiceprints", () => {
  it("names each label by the diarization speaker it overlaps most, rounding halves up", () => {
    const utterances = [
      { speaker: "A", start: 0, end: 10_000 },
      { speaker: "B", start: 10_000, end: 20_000 },
      { speaker: "C", start: 20_000, end: 30_000 },
      { speaker: "A", start: 30_000, end: 40_000 },
    ];
    const segments = [
      segment("S1", 0, 9),
      segment("S2", 9, 12),
      segment("S2", 12, 20),
      segment("S3", 20, 30),
      segment("S2", 30, 33),
    ];
    const results: VoiceprintResult[] = [
      { speaker: "S1", match: "Анна", confidence: { Анна: 70.5, Борис: 3 } },
      { speaker: "S2", match: "Борис", confidence: { Анна: 5, Борис: 70.4 } },
      { speaker: "S3", match: "Вера", confidence: { Вера: 39.5 } },
    ];
    expect(matchSpeakers(utterances, segments, results)).toEqual([
      // A: S1 9 s, S2 1 s + 3 s
      { label: "A", name: "Анна", confidence: 71, tier: "high" },
      { label: "B", name: "Борис", confidence: 70, tier: "mid" },
      { label: "C", name: "Вера", confidence: 40, tier: "mid" },
    ]);
  });

  it("keeps the earlier diarization speaker on a tie", () => {
    const utterances = [
      { speaker: "A", start: 0, end: 4000 },
      { speaker: "A", start: 10_000, end: 14_000 },
    ];
    const results = [
      { speaker: "S1", match: "Анна", confidence: { Анна: 90 } },
      { speaker: "S2", match: "Борис", confidence: { Борис: 90 } },
    ];
    const later = [segment("S2", 10, 14), segment("S1", 0, 4)];
    expect(matchSpeakers(utterances, later, results)[0]?.name).toBe("Анна");
  });

  it.each<[string, VoiceprintResult[], IdentificationSegment[] | undefined]>([
    ["an empty match", [{ speaker: "S1", match: "", confidence: { Анна: 95 } }], undefined],
    ["no overlap", [{ speaker: "S1", match: "Анна", confidence: { Анна: 95 } }], []],
    ["no voiceprint result for the speaker", [], undefined],
  ])("gives no name for %s", (_case, results, segments) => {
    const utterances = [{ speaker: "A", start: 0, end: 5000 }];
    expect(matchSpeakers(utterances, segments ?? [segment("S1", 0, 5)], results)).toEqual([
      { label: "A", name: null, confidence: 0, tier: "low" },
    ]);
  });

  it.each([
    ["not an object", 95],
    ["without the matched key", { Борис: 95 }],
    ["with a value that is not a number", { Анна: "95" }],
  ])("counts a confidence %s as 0 but keeps the name", (_case, confidence) => {
    const results = [{ speaker: "S1", match: "Анна", confidence }];
    expect(
      matchSpeakers([{ speaker: "A", start: 0, end: 5000 }], [segment("S1", 0, 5)], results),
    ).toEqual([{ label: "A", name: "Анна", confidence: 0, tier: "low" }]);
  });

  it("reads an answer without lists as empty, and the last entry of a repeated speaker", () => {
    const utterances = [{ speaker: "A", start: 0, end: 1000 }];
    expect(matchSpeakers(utterances, undefined, undefined)).toEqual([
      { label: "A", name: null, confidence: 0, tier: "low" },
    ]);
    const repeated = [
      { speaker: "S1", match: "Анна", confidence: { Анна: 95 } },
      { speaker: "S1", match: "Борис", confidence: { Борис: 50 } },
    ];
    expect(matchSpeakers(utterances, [segment("S1", 0, 1)], repeated)[0]).toMatchObject({
      name: "Борис",
      tier: "mid",
    });
  });
});

describe("writing sure names into the transcript", () => {
  const text = [
    "[00:00] Speaker A:",
    "Добрый день.",
    "Speaker A: сказал он, и продолжил.",
    "",
    "[00:07]   Speaker AB:",
    "Слышу. Speaker A: не в начале строки.",
    "",
    "[01:02:03] Speaker B:",
    "Да.",
    "",
    "[00:09] Speaker A.:",
  ].join("\n");

  it("rewrites line starts of high matches only, keeping the time", () => {
    const result = applyHighConfidenceNames(text, [
      { label: "A", name: "Анна $1", confidence: 90, tier: "high" },
      { label: "B", name: "Борис", confidence: 60, tier: "mid" },
      { label: "AB", name: null, confidence: 0, tier: "high" },
    ]);
    expect(result.split("\n")).toEqual([
      "[00:00] Анна $1:",
      "Добрый день.",
      "Анна $1: сказал он, и продолжил.",
      "",
      "[00:07]   Speaker AB:",
      "Слышу. Speaker A: не в начале строки.",
      "",
      "[01:02:03] Speaker B:",
      "Да.",
      "",
      "[00:09] Speaker A.:",
    ]);
  });

  it("takes a label literally", () => {
    const matches = [{ label: "A.", name: "Ирина", confidence: 80, tier: "high" as const }];
    expect(applyHighConfidenceNames(text, matches).split("\n")[10]).toBe("[00:09] Ирина:");
    expect(applyHighConfidenceNames(text, matches).split("\n")[0]).toBe("[00:00] Speaker A:");
  });
});
