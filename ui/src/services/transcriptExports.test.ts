import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { toMarkdown, toSrt, toVtt } from "./transcriptExports";
import { parseTimedTurns, turnAt } from "./transcriptTurns";

const TRANSCRIPT = [
  "[00:05] Speaker A:",
  "Добрый день. Начнём?",
  "",
  "[12:05] Анна:",
  "Выручка --> выросла <на 5%> & всё.",
  "Вторая строка.",
  "",
  "[1:02:03] Борис Петров:",
  "Итог.",
].join("\n");

const folder = mkdtempSync(join(tmpdir(), "transcript-exports-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

/** The cues as ffmpeg reads them: start and end in milliseconds, and the cue text. */
function readByFfmpeg(name: string, content: string): { start: number; end: number }[] {
  const file = join(folder, name);
  writeFileSync(file, content);
  const packets = execFileSync(
    "ffprobe",
    ["-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0", file],
    { encoding: "utf8" },
  );
  return packets
    .trim()
    .split("\n")
    .map((line) => {
      const [start, duration] = line.split(",").map(Number);
      return { start: Math.round(start! * 1000), end: Math.round((start! + duration!) * 1000) };
    });
}

describe("subtitles of a transcript", () => {
  const expected = [
    { start: 5_000, end: 725_000 },
    { start: 725_000, end: 3_723_000 },
    { start: 3_723_000, end: 3_725_500 },
  ];

  it("SRT and WebVTT pass ffmpeg's reader with one cue per turn at the headings' times", () => {
    expect(readByFfmpeg("a.srt", toSrt(TRANSCRIPT, 3725.5))).toEqual(expected);
    expect(readByFfmpeg("a.vtt", toVtt(TRANSCRIPT, 3725.5))).toEqual(expected);
  });

  it("labels each cue with its speaker and keeps the text from ending or breaking the cue", () => {
    const vtt = toVtt(TRANSCRIPT, null);
    expect(
      vtt.startsWith("WEBVTT\n\n00:00:05.000 --> 00:12:05.000\n<v Speaker A>Добрый день."),
    ).toBe(true);
    expect(vtt).toContain("<v Анна>Выручка → выросла &lt;на 5%&gt; &amp; всё.\nВторая строка.");
    // Without the recording's length the last cue lasts 30 s.
    expect(vtt).toContain("01:02:03.000 --> 01:02:33.000\n<v Борис Петров>Итог.");
    expect(toSrt(TRANSCRIPT, null)).toContain(
      "2\n00:12:05,000 --> 01:02:03,000\nАнна: Выручка → выросла <на 5%> & всё.\nВторая строка.\n",
    );
  });

  it("a transcript without headings is one cue from the start", () => {
    expect(readByFfmpeg("plain.srt", toSrt("Просто текст.", 12))).toEqual([
      { start: 0, end: 12_000 },
    ]);
  });
});

describe("turns and Markdown", () => {
  it("reads the turns with their times and finds the turn playing", () => {
    const turns = parseTimedTurns(`вступление\n${TRANSCRIPT}`);
    expect(turns.map((turn) => [turn.start, turn.speaker, turn.line])).toEqual([
      [null, "", 0],
      [5_000, "Speaker A", 1],
      [725_000, "Анна", 4],
      [3_723_000, "Борис Петров", 8],
    ]);
    expect([0, 5_000, 724_999, 725_000, 9e6].map((time) => turnAt(turns, time))).toEqual([
      null,
      1,
      1,
      2,
      3,
    ]);
  });

  it("writes a title, each speaker's heading with the time and the turn's text", () => {
    expect(toMarkdown(TRANSCRIPT, "Планёрка #3")).toBe(
      [
        "# Планёрка \\#3",
        "",
        "**[00:05] Speaker A:**  \nДобрый день. Начнём?",
        "",
        "**[12:05] Анна:**  \nВыручка --\\> выросла \\<на 5%\\> & всё.  \nВторая строка.",
        "",
        "**[01:02:03] Борис Петров:**  \nИтог.",
        "",
      ].join("\n"),
    );
  });
});
