import { describe, expect, it } from "vitest";
import { isAcceptedAudio } from "./acceptedAudio";
import {
  estimatedCost,
  estimatedSeconds,
  megabytes,
  minutesAndSeconds,
  progressPercent,
  progressText,
  transcriptDownloadName,
  wordCount,
} from "./figures";

describe("accepted audio", () => {
  it.each([
    ["voice.M4A", "", true],
    ["call.webm", "audio/webm;codecs=opus", true],
    ["clip", "video/mp4", true],
    ["no-extension", "audio/mpeg", true],
    ["song.flac", "audio/flac", false],
    ["notes.txt", "text/plain", false],
    ["archive.mp3.zip", "application/zip", false],
    ["mp3", "", false],
  ])("%s (%j) → %s", (name, type, accepted) => {
    expect(isAcceptedAudio({ name, type })).toBe(accepted);
  });
});

describe("estimates and progress", () => {
  it("prices the audio with speaker labels and expects half its length, rounded up", () => {
    expect(estimatedCost(3600, "universal-2")).toBeCloseTo(0.17, 10);
    expect(estimatedCost(3600, "universal-3-pro")).toBeCloseTo(0.23, 10);
    expect(estimatedSeconds(600)).toBe(300);
    expect(estimatedSeconds(12.2)).toBe(7);
  });

  it.each([
    [0, 300, 0],
    [150, 300, 50],
    [285, 300, 95],
    [600, 300, 95],
    [150, null, 0],
  ])("after %s s of an estimate of %s s the bar stands at %s%%", (elapsed, estimate, percent) => {
    expect(progressPercent(elapsed, estimate)).toBe(percent);
  });

  it.each([
    [null, true, 5, 300, ""],
    [{ stage: "uploading", status: "processing" }, true, 0, 300, "Загрузка аудио файла..."],
    [
      { stage: "transcribing", status: "queued" },
      true,
      65,
      270,
      "В очереди на транскрибацию... (1:05 / ~4:30)",
    ],
    [
      { stage: "transcribing", status: "processing" },
      true,
      65,
      null,
      "Транскрибация аудио... (1:05)",
    ],
    [{ stage: "transcribing", status: "completed" }, false, 65, 270, "Транскрибация завершена!"],
    [{ stage: "transcribing", status: "weird" }, true, 0, 270, "Обработка..."],
    [{ stage: "other", status: "queued" }, true, 0, null, "Обработка..."],
  ] as const)(
    "%j while %s at %s s of ~%s s → %j",
    (progress, transcribing, elapsed, estimate, text) => {
      expect(progressText(progress as never, transcribing, elapsed, estimate)).toBe(text);
    },
  );
});

describe("figures of files and transcripts", () => {
  it("formats sizes, durations, counts and the download name", () => {
    expect(megabytes(1024 * 1024 * 1.25, 1)).toBe("1.3");
    expect(megabytes(1024 * 1024 * 1.25, 2)).toBe("1.25");
    expect([0, 5.9, 65, 600, 3725].map(minutesAndSeconds)).toEqual([
      "0:00",
      "0:05",
      "1:05",
      "10:00",
      "62:05",
    ]);
    expect(wordCount("Добрый  день,\nначнём созвон.")).toBe(4);
    expect(transcriptDownloadName(new Date(1_780_000_000_123))).toBe(
      "транскрибация-1780000000123.txt",
    );
  });
});
