import { describe, expect, it } from "vitest";
import { middleEllipsis, shortenForToast, shortenPath } from "./toastText";

describe("toast texts", () => {
  it.each([
    [
      "a short path stays",
      "/home/anna/Orvane/Созвон/audio.m4a",
      "/home/anna/Orvane/Созвон/audio.m4a",
    ],
    [
      "a long path keeps its first folder and its last names",
      "/home/anna/Google Drive/Shared/Orvane/Записи/26.05.2026T13:34/26.05.2026T13:34.txt",
      "/home/…/Orvane/Записи/26.05.2026T13:34/26.05.2026T13:34.txt",
    ],
    [
      "an overlong last name loses its middle",
      `/home/${"д".repeat(100)}.txt`,
      middleEllipsis(`/home/…/${"д".repeat(100)}.txt`, 64),
    ],
  ])("%s", (_case, path, expected) => {
    const shortened = shortenPath(path);
    expect(shortened).toBe(expected);
    expect(shortened.length).toBeLessThanOrEqual(64);
  });

  it("shortens the paths inside a message and caps its length, keeping both ends", () => {
    const path = `/home/anna/${"папка/".repeat(12)}audio.m4a`;
    expect(shortenForToast(`failed to read file at path: ${path} with error: denied`)).toBe(
      `failed to read file at path: /home/…${"/папка".repeat(7)}/audio.m4a with error: denied`,
    );
    const long = `${"а".repeat(200)}${"б".repeat(200)}`;
    const capped = shortenForToast(long);
    expect([...capped]).toHaveLength(240);
    expect(capped.startsWith("ааа") && capped.endsWith("ббб") && capped.includes("…")).toBe(true);
    expect(shortenForToast("Папка данных недоступна: /home/anna/Orvane")).toBe(
      "Папка данных недоступна: /home/anna/Orvane",
    );
  });
});
