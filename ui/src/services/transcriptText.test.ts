import { describe, expect, it } from "vitest";
import { formatTurnTime, transcriptText } from "./transcriptText";
import type { Transcript } from "./transcriptTypes";

describe("turn heading time", () => {
  it.each([
    [0, "00:00"],
    [undefined, "00:00"],
    [7_000, "00:07"],
    [59_999, "00:59"],
    [3_599_999, "59:59"],
    [3_600_000, "01:00:00"],
    [3_725_400, "01:02:05"],
  ])("%s ms → %s", (ms, expected) => {
    expect(formatTurnTime(ms)).toBe(expected);
  });
});

describe("transcript text", () => {
  const twoTurns: Transcript = {
    id: "t1",
    status: "completed",
    text: "Привет. Добрый день.",
    utterances: [
      { speaker: "A", start: 0, end: 6_500, text: "Привет." },
      { speaker: "B", start: 7_250, end: 9_000, text: "Добрый день." },
    ],
  };

  it("writes one heading and one text line per turn, turns apart by an empty line", () => {
    expect(transcriptText(twoTurns, true)).toBe(
      "[00:00] Speaker A:\nПривет.\n\n[00:07] Speaker B:\nДобрый день.",
    );
  });

  it.each([
    ["speaker labels off", twoTurns, false],
    ["an empty utterance list", { ...twoTurns, utterances: [] }, true],
    ["no utterances at all", { ...twoTurns, utterances: undefined }, true],
    ["utterances null", { ...twoTurns, utterances: null }, true],
  ])("gives the plain text with %s", (_case, transcript, speakerLabels) => {
    expect(transcriptText(transcript, speakerLabels)).toBe("Привет. Добрый день.");
  });
});
