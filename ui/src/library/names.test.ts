import { describe, expect, it } from "vitest";
import {
  checkNewFolderName,
  COMPONENT_LIMIT_BYTES,
  NameTooLongError,
  RECORDING_NAME_LIMIT_BYTES,
  utf8Prefix,
} from "./names";

describe("name limits of the file system (255 bytes of UTF-8 per component)", () => {
  it.each([
    ["recording", "a".repeat(251), true],
    ["recording", "a".repeat(252), false],
    ["recording", "Я".repeat(125), true],
    ["recording", "Я".repeat(126), false],
    ["recording", `${"Я".repeat(125)}a`, true],
    ["recording", "😀".repeat(62) + "abc", true],
    ["recording", "😀".repeat(63), false],
    ["label", "Я".repeat(127) + "a", true],
    ["label", "Я".repeat(128), false],
  ] as const)("a %s name of %j fits: %s", (kind, name, fits) => {
    if (fits) expect(checkNewFolderName(name, kind)).toBe(name);
    else expect(() => checkNewFolderName(name, kind)).toThrow(NameTooLongError);
  });

  it("a recording leaves room for its transcript's .txt", () => {
    expect(COMPONENT_LIMIT_BYTES - RECORDING_NAME_LIMIT_BYTES).toBe(".txt".length);
    expect(() => checkNewFolderName("Я".repeat(126), "recording")).toThrow(
      "Слишком длинное имя: 252 байт в UTF-8, допустимо не больше 251",
    );
  });

  it.each([
    ["ascii", "abcdef", 4, "abcd"],
    ["two-byte letters never cut in half", "ЯЯЯ", 5, "ЯЯ"],
    ["surrogate pairs never cut in half", "😀😀", 7, "😀"],
    ["short text whole", "Я", 100, "Я"],
  ])("utf8Prefix: %s", (_, text, bytes, prefix) => {
    expect(utf8Prefix(text, bytes)).toBe(prefix);
  });
});
