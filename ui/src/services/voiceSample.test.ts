import { describe, expect, it } from "vitest";
import type { Speaker } from "../library/speakerDirectory";
import { isReadyForVoiceprint, upsertEnrollmentCandidate } from "./enrollment";
import { segmentsWithin, selectVoiceSample, tooLittleSpeechText } from "./voiceSample";

const turn = (speaker: string, start: number, end: number) => ({ speaker, start, end });

describe("voice sample", () => {
  it.each([
    ["3 s of speech", [turn("A", 0, 1000), turn("A", 5000, 7000)], null],
    ["4.999 s", [turn("A", 0, 4999)], null],
    ["exactly 5 s", [turn("A", 0, 5000)], { segments: [{ start: 0, end: 5000 }], totalSeconds: 5 }],
    [
      "45 s in time order, the last cut short",
      [
        turn("A", 40_000, 60_000),
        turn("B", 0, 90_000),
        turn("A", 0, 15_000),
        turn("A", 20_000, 30_000),
      ],
      {
        segments: [
          { start: 0, end: 15_000 },
          { start: 20_000, end: 30_000 },
          { start: 40_000, end: 45_000 },
        ],
        totalSeconds: 30,
      },
    ],
    [
      "turns whose end is not after their start left out",
      [turn("A", 1000, 1000), turn("A", 9000, 2000), turn("A", 10_000, 16_000)],
      { segments: [{ start: 10_000, end: 16_000 }], totalSeconds: 6 },
    ],
  ])("%s", (_case, utterances, expected) => {
    expect(selectVoiceSample(utterances, "A")).toEqual(expected);
  });

  it("takes other longest and shortest lengths", () => {
    const utterances = [turn("A", 0, 3000), turn("A", 4000, 8000)];
    expect(selectVoiceSample(utterances, "A", 4, 2)).toEqual({
      segments: [
        { start: 0, end: 3000 },
        { start: 4000, end: 5000 },
      ],
      totalSeconds: 4,
    });
  });
});

describe("voice sample within the audio", () => {
  const piece = (start: number, end: number) => ({ start, end });
  it.each([
    ["all inside", [piece(0, 5000), piece(8000, 12_000)], [piece(0, 5000), piece(8000, 12_000)]],
    [
      "one running past the end cut there",
      [piece(0, 5000), piece(18_000, 25_000)],
      [piece(0, 5000), piece(18_000, 20_000)],
    ],
    [
      "one starting past the end left out",
      [piece(0, 5000), piece(21_000, 25_000)],
      [piece(0, 5000)],
    ],
    [
      "one with a sliver inside left out",
      [piece(0, 5000), piece(19_995, 25_000)],
      [piece(0, 5000)],
    ],
  ])("%s (20 s of audio)", (_case, segments, expected) => {
    expect(segmentsWithin(segments, 20_000)).toEqual(expected);
  });

  it("says how much speech there is and how much a voice needs", () => {
    expect(tooLittleSpeechText(3.25)).toBe(
      "В записи 3,3 с речи этого человека, а для голоса нужно не меньше 5 с",
    );
  });
});

describe("enrollment", () => {
  const first = { recordingId: "01.02.2026T10:00", speakerLabel: "A", clipDuration: 12 };
  const second = { recordingId: "02.02.2026T10:00", speakerLabel: "B", clipDuration: 30 };

  it("keeps one candidate per recording, with the newer label and length", () => {
    const again = { ...first, speakerLabel: "C", clipDuration: 20 };
    const list = [first, second];
    expect(upsertEnrollmentCandidate(list, again)).toEqual([again, second]);
    expect(list).toEqual([first, second]);
    expect(upsertEnrollmentCandidate([first], second)).toEqual([first, second]);
    expect(upsertEnrollmentCandidate(undefined, second)).toEqual([second]);
    expect(upsertEnrollmentCandidate({ not: "a list" }, second)).toEqual([second]);
  });

  const speaker = (fields: Partial<Speaker>): Speaker => ({
    name: "Анна",
    role: "",
    company: "",
    voiceprint: null,
    enrollmentCandidates: [],
    appearances: 0,
    ...fields,
  });

  it.each<[string, Speaker | null, boolean]>([
    ["no speaker", null, false],
    [
      "candidates from one recording",
      speaker({ enrollmentCandidates: [first, { ...first }] }),
      false,
    ],
    ["two recordings", speaker({ enrollmentCandidates: [first, second] }), true],
    [
      "two recordings and a voiceprint",
      speaker({ enrollmentCandidates: [first, second], voiceprint: "vp-1" }),
      false,
    ],
    [
      "no candidate list",
      speaker({ enrollmentCandidates: undefined as unknown as Speaker["enrollmentCandidates"] }),
      false,
    ],
  ])("%s → ready %s", (_case, who, ready) => {
    expect(isReadyForVoiceprint(who)).toBe(ready);
  });
});
