// The recordings store over a real library in a temporary folder and the local fakes of the
// transcription and voiceprint services, over real HTTP.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeTranscriptionService } from "../../../test-support/fakeTranscriptionService";
import type { FakeVoiceprintService } from "../../../test-support/fakeVoiceprintService";
import type { LibraryWorld } from "../../../test-support/library/libraryWorld";
import type { MemoryStorage } from "../../../test-support/memoryStorage";
import {
  MODEL,
  openTranscriptionWorld,
  savedAt,
  transcriptOfFake,
  type TranscriptionWorld,
} from "../../../test-support/transcriptionWorld";
import type { RecordingEntry } from "../../library";
import type { FakeOutcome } from "../../../test-support/fakeTranscriptionService";
import { loadSpend } from "../../services/spend";
import { pricePerSecond } from "../../services/transcriptionSettings";
import type { Toast } from "../notices";
import { createRecordingsStore, type RecordingsStore } from "./recordings";

let tw: TranscriptionWorld;
let world: LibraryWorld;
let transcription: FakeTranscriptionService;
let voiceprints: FakeVoiceprintService;
let outcome: FakeOutcome | undefined;
let toasts: Toast[];
let storage: MemoryStorage;
let recordings: RecordingsStore;

beforeEach(async () => {
  outcome = undefined;
  tw = await openTranscriptionWorld(() => outcome);
  ({ world, transcription, voiceprints, storage, toasts } = tw);
  recordings = createRecordingsStore({
    ...tw.online,
    library: () => world.library,
    notify: (toast) => toasts.push(toast),
    log: world.logs,
  });
});
afterEach(() => tw.close());

const speakersWith: TranscriptionWorld["speakersWith"] = (...voices) => tw.speakersWith(...voices);
const listEntry = (id: string) => tw.listEntry(id);
const meta = (id: string) => tw.meta(id);
const titles = () => toasts.map((toast) => toast.title);
const listed = (id: string): RecordingEntry | undefined =>
  recordings.getState().recordings.find((entry) => entry.id === id);

/** A list entry whose recording the store's list shows too. */
async function listedEntry(id: string): Promise<RecordingEntry> {
  const entry = listEntry(id);
  await recordings.reload();
  expect(listed(id)).toBeDefined();
  return entry;
}

describe("transcribing a recording of the list", () => {
  it("stores the transcript and a skipped identification when no voiceprint is known, and adds the spend", async () => {
    speakersWith(["Вера", null]);
    await recordings.transcribe(await listedEntry("26.05.2026T10:00"));
    expect(world.read("26.05.2026T10:00/26.05.2026T10:00.txt")).toBe(transcriptOfFake);
    expect(meta("26.05.2026T10:00")).toEqual({
      version: 1,
      transcriptId: transcription.creations[0]!.id,
      identification: { status: "skipped", matches: [] },
      updatedAt: savedAt.toISOString(),
    });
    expect(world.read("26.05.2026T10:00/speakers.meta.json")).toContain('\n  "version": 1');
    expect(voiceprints.requests).toEqual([]);
    // The audio goes out with its entry's type, "audio/webm" when the entry has none.
    expect(transcription.uploads[0]!.contentType).toBe("audio/webm");
    await vi.waitFor(() =>
      expect(loadSpend(storage).spend).toBeCloseTo(1800 * pricePerSecond(MODEL, true), 8),
    );
    expect(listed("26.05.2026T10:00")).toMatchObject({
      transcription: expect.objectContaining({ name: "26.05.2026T10:00.txt" }),
    });
    expect(toasts).toEqual([
      { title: "Транскрибация завершена: 26.05.2026T10:00", status: "success", duration: 3000 },
    ]);
    expect(recordings.getState().transcribingRecordings.size).toBe(0);
  });

  it("writes the name of a known voice into the stored transcript", async () => {
    speakersWith(["Анна", "vp-anna"], ["Борис", "vp-boris"]);
    await recordings.transcribe(listEntry("Планёрка"));
    expect(world.read("Планёрка/Планёрка.txt")).toBe(
      "[00:00] Анна:\nДобрый день, начнём созвон.\n\n[00:07] Speaker B:\nДа, я вас хорошо слышу.",
    );
    expect(meta("Планёрка").identification).toEqual({
      status: "done",
      matches: [
        { label: "A", name: "Анна", confidence: 91, tier: "high" },
        { label: "B", name: "Борис", confidence: 55, tier: "mid" },
      ],
    });
    expect(voiceprints.requests[0]).toMatchObject({
      audio: { fileName: "audio.wav", type: "audio/webm" },
      references: [
        { label: "Анна", voiceprint: "vp-anna" },
        { label: "Борис", voiceprint: "vp-boris" },
      ],
    });
  });

  it("keeps the transcript when identification fails, with status error and a warning", async () => {
    speakersWith(["Анна", "vp-anna"]);
    voiceprints.failure = { status: 503, text: "pyannote unavailable" };
    await recordings.transcribe(listEntry("26.05.2026T11:00"));
    expect(world.read("26.05.2026T11:00/26.05.2026T11:00.txt")).toBe(transcriptOfFake);
    expect(meta("26.05.2026T11:00").identification).toEqual({ status: "error", matches: [] });
    expect(toasts[0]).toEqual({
      title: "Распознавание голосов не удалось",
      description: "identify proxy failed: 503 pyannote unavailable",
      status: "warning",
      duration: 4000,
    });
    expect(titles()[1]).toBe("Транскрибация завершена: 26.05.2026T11:00");
  });

  it("stores nothing and adds no spend when the service fails the transcription", async () => {
    outcome = { status: "error", error: "File does not appear to contain audio." };
    await recordings.transcribe(await listedEntry("26.05.2026T12:00"));
    expect(world.names("26.05.2026T12:00")).toEqual(["audio.m4a"]);
    expect(toasts).toEqual([
      {
        title: "Ошибка транскрибации",
        description: "Transcription failed: File does not appear to contain audio.",
        status: "error",
        duration: 5000,
      },
    ]);
    expect(loadSpend(storage).spend).toBe(0);
    expect(listed("26.05.2026T12:00")?.transcription ?? null).toBeNull();
    expect(recordings.getState().transcribingRecordings.size).toBe(0);
  });

  it("runs several recordings at once, each marked while it runs", async () => {
    const runs = [listEntry("Первая"), listEntry("Вторая")].map((entry) =>
      recordings.transcribe(entry),
    );
    expect([...recordings.getState().transcribingRecordings]).toEqual(["Первая", "Вторая"]);
    await Promise.all(runs);
    expect(recordings.getState().transcribingRecordings.size).toBe(0);
    expect(world.names("Первая")).toContain("Первая.txt");
    expect(world.names("Вторая")).toContain("Вторая.txt");
    await vi.waitFor(() =>
      expect(loadSpend(storage).spend).toBeCloseTo(2 * 1800 * pricePerSecond(MODEL, true), 8),
    );
  });
});
