import { describe, expect, it } from "vitest";
import type { LabelAssignments, RecordingEntry } from "../../library";
import { displayName } from "./displayName";
import { formatClock, wordCount } from "./formatting";
import { labelColor, labelHash, labelHue, labelTint } from "./labelColor";
import { isNearEnd, moreLine } from "./paging";
import { filterRecordings, matchesQuery } from "./recordingFilter";

describe("label colour", () => {
  it.each([
    // name, hash, hue
    ["", 0, 0],
    ["a", 97, 97],
    ["Клиент", 1029254723, 323],
    ["Проект Альфа", 1348243533, 333],
    ["zzzzzzzzzzzz", 1097476992, 72], // wraps around several times
    ["xfjfxtf", -2147483648, 128], // |−2147483648| is 2147483648
  ])("%j hashes to %d and has hue %d", (name, hash, hue) => {
    expect(labelHash(name)).toBe(hash);
    expect(labelHue(name)).toBe(hue);
    expect(labelHue(name)).toBeGreaterThanOrEqual(0);
    expect(labelHue(name)).toBeLessThan(360);
  });

  it("gives the colour and the tint in hsl", () => {
    expect(labelColor("xfjfxtf")).toBe("hsl(128, 65%, 55%)");
    expect(labelTint("xfjfxtf")).toBe("hsla(128, 50%, 25%, 0.3)");
  });
});

describe("search", () => {
  it.each([
    ["26.05.2026 12:00", "2612", true], // only through the ordered walk
    ["26.05.2026 12:00", "05.2026", true], // containment
    ["26.05.2026 12:00", "2699", false], // not all characters in order
    ["Созвон с Клиентом", "КЛИЕНТ", true], // letter case ignored
    ["Созвон с Клиентом", "свн", true],
    ["abc", "abcd", false],
    ["aab", "ab", true],
    ["ab", "aab", false],
  ])("%j matches %j: %s", (name, query, expected) => {
    expect(matchesQuery(name, query)).toBe(expected);
  });

  const entry = (timestamp: string): RecordingEntry => ({
    id: timestamp,
    timestamp,
    createdTime: 0,
    audioDuration: null,
  });
  const recordings = [entry("26.05.2026T12:00"), entry("Встреча"), entry("01.06.2026T09:30")];
  const assignments: LabelAssignments = new Map([
    ["Встреча", [{ labelName: "Клиент", labelFolderId: "Клиент", shortcutId: "Встреча" }]],
    [
      "01.06.2026T09:30",
      [
        { labelName: "Внутреннее", labelFolderId: "Внутреннее", shortcutId: "01.06.2026T09:30" },
        { labelName: "Клиент", labelFolderId: "Клиент", shortcutId: "01.06.2026T09:30" },
      ],
    ],
  ]);
  const ids = (list: RecordingEntry[]) => list.map((item) => item.id);

  it("searches the display name, trimmed, and filters by label", () => {
    expect(ids(filterRecordings(recordings, "  ", "", assignments))).toEqual(ids(recordings));
    // The display name has a blank for the T: "2026 12" is contained in it.
    expect(ids(filterRecordings(recordings, " 2026 12 ", "", assignments))).toEqual([
      "26.05.2026T12:00",
    ]);
    expect(ids(filterRecordings(recordings, "", "Клиент", assignments))).toEqual([
      "Встреча",
      "01.06.2026T09:30",
    ]);
    expect(ids(filterRecordings(recordings, "06", "Клиент", assignments))).toEqual([
      "01.06.2026T09:30",
    ]);
    expect(filterRecordings(recordings, "", "Нет такого", assignments)).toEqual([]);
  });
});

describe("incremental display", () => {
  it("loads more under 200 px from the end", () => {
    expect(isNearEnd({ scrollTop: 0, clientHeight: 500, scrollHeight: 2000 })).toBe(false);
    expect(isNearEnd({ scrollTop: 1300, clientHeight: 500, scrollHeight: 2000 })).toBe(false);
    expect(isNearEnd({ scrollTop: 1301, clientHeight: 500, scrollHeight: 2000 })).toBe(true);
    expect(isNearEnd({ scrollTop: 0, clientHeight: 500, scrollHeight: 500 })).toBe(true);
  });

  it("says how many of how many are shown while some are hidden", () => {
    expect(moreLine(30, 47)).toBe("Показано 30 из 47 — прокрутите для загрузки");
    expect(moreLine(60, 47)).toBeNull();
    expect(moreLine(30, 30)).toBeNull();
  });
});

describe("display texts", () => {
  it.each([
    ["26.05.2026T13:34", "26.05.2026 13:34"],
    ["Созвон T1", "Созвон T1"],
    ["26.05.2026T13:34 (2)", "26.05.2026T13:34 (2)"],
  ])("shows the name %j as %j", (name, shown) => {
    expect(displayName(name)).toBe(shown);
  });

  it.each([
    [725, "12:05"],
    [59.9, "0:59"],
    [3600, "60:00"],
    [Number.NaN, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
    [null, "0:00"],
  ])("shows %d seconds as %s", (seconds, shown) => {
    expect(formatClock(seconds)).toBe(shown);
  });

  it("counts the words between runs of white space", () => {
    expect(wordCount("[00:05] Speaker A:\nПривет,  мир\n\n")).toBe(5);
    expect(wordCount("   ")).toBe(0);
  });
});
