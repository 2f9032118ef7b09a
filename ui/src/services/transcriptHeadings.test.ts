import { describe, expect, it } from "vitest";
import {
  parseTranscriptSpeakers,
  rebuildTimeline,
  renameHeadings,
  serviceLabelOf,
} from "./transcriptHeadings";

const transcript = [
  "Записано автоматически.",
  "[00:05] Speaker A:",
  "Добрый день.",
  "",
  "Начнём.",
  "[01:10] Speaker B:",
  "Да, слышу.",
  "[01:30] Speaker A:",
  "Третья строка.",
  "Четвёртая не войдёт.",
  "[02:00]   Д-р Иванов: хирург:",
  "Я сказал Speaker A: привет.",
  "Анна [PM]:  ",
  "  Отступ убран.  ",
  "[02:40]:",
  "[] Ёлка:",
].join("\n");

describe("transcript speakers", () => {
  it("registers headings in order of first appearance with up to three sample lines each", () => {
    expect(parseTranscriptSpeakers(transcript)).toEqual([
      { name: "Speaker A", sampleLines: ["Добрый день.", "Начнём.", "Третья строка."] },
      { name: "Speaker B", sampleLines: ["Да, слышу."] },
      { name: "Д-р Иванов: хирург", sampleLines: ["Я сказал Speaker A: привет."] },
      { name: "Анна [PM]", sampleLines: ["Отступ убран.", "[02:40]:"] },
      { name: "Ёлка", sampleLines: [] },
    ]);
  });

  it.each([
    ["no headings at all", "Просто текст.\nЕщё текст.", []],
    ["a blank name", "[00:01]  :\nтекст", []],
    ["Windows line ends", "[00:01] Speaker A:\r\nДа.\r\n", ["Speaker A"]],
    ["a heading with text after the colon", "Speaker A: привет\nДа.", []],
  ])("finds the headings of %s", (_case, text, names) => {
    expect(parseTranscriptSpeakers(text).map((speaker) => speaker.name)).toEqual(names);
  });
});

describe("renaming headings", () => {
  const text = [
    "[00:05] Speaker A:",
    "Speaker A: в начале строки реплики.",
    "Я сказал Speaker A: привет.",
    "[00:09]  Speaker AB:",
    "[01:10] Speaker B:",
    "[02:00] Speaker A :",
    "[02:05] Д-р Иванов: хирург:",
    "[02:09] [PM] Анна (1):",
  ].join("\n");

  it.each([
    [
      "a service label, keeping the time; text lines and other labels untouched",
      { "Speaker A": "Анна" },
      [
        "[00:05] Анна:",
        "Анна: в начале строки реплики.",
        "Я сказал Speaker A: привет.",
        "[00:09]  Speaker AB:",
        "[01:10] Speaker B:",
        "[02:00] Анна:",
        "[02:05] Д-р Иванов: хирург:",
        "[02:09] [PM] Анна (1):",
      ],
    ],
    [
      "names with colons, brackets and parentheses taken literally",
      { "Д-р Иванов: хирург": "Иванов", "[PM] Анна (1)": "Анна $1", "Speaker B": "Борис" },
      [
        "[00:05] Speaker A:",
        "Speaker A: в начале строки реплики.",
        "Я сказал Speaker A: привет.",
        "[00:09]  Speaker AB:",
        "[01:10] Борис:",
        "[02:00] Speaker A :",
        "[02:05] Иванов:",
        "[02:09] Анна $1:",
      ],
    ],
  ])("renames %s", (_case, mapping, lines) => {
    expect(renameHeadings(text, mapping).split("\n")).toEqual(lines);
  });

  it("renames what the parser found, so that a save names every turn of the speaker", () => {
    const names = Object.fromEntries(
      parseTranscriptSpeakers(transcript).map((speaker, i) => [speaker.name, `Имя ${i}`]),
    );
    expect(parseTranscriptSpeakers(renameHeadings(transcript, names)).map((s) => s.name)).toEqual(
      Object.values(names),
    );
  });
});

describe("service labels and the rebuilt timeline", () => {
  it.each([
    ["Speaker A", "A"],
    ["[PM] Speaker  B2", "B2"],
    ["Анна", null],
    ["Speakers", null],
  ])("%s has the label %s", (name, label) => {
    expect(serviceLabelOf(name)).toBe(label);
  });

  it("rebuilds the turns of unnamed headings; each ends at the next, the last 30 s after its start", () => {
    const text = [
      "[00:05] Speaker A:",
      "Speaker A: не заголовок со временем",
      "[1:10]Speaker B:",
      "[01:02:03] Speaker A:",
      "[01:05:00] Анна:",
      "[001:00] Speaker C:",
    ].join("\n");
    expect(rebuildTimeline(text)).toEqual([
      { speaker: "A", start: 5_000, end: 70_000 },
      { speaker: "B", start: 70_000, end: 3_723_000 },
      { speaker: "A", start: 3_723_000, end: 3_753_000 },
    ]);
    expect(rebuildTimeline("[00:00] Анна:\nДа.\n[00:07] Борис:\nНет.")).toEqual([]);
  });
});
