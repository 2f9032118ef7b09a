// The transcription session over a real library in a temporary folder and the local fakes of
// the transcription and voiceprint services, over real HTTP.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type {
  FakeOutcome,
  FakeTranscriptionService,
} from "../../../test-support/fakeTranscriptionService";
import { fullDisk, type LibraryWorld } from "../../../test-support/library/libraryWorld";
import type { MemoryStorage } from "../../../test-support/memoryStorage";
import {
  MODEL,
  openTranscriptionWorld,
  transcriptOfFake,
  type TranscriptionWorld,
} from "../../../test-support/transcriptionWorld";
import { loadSpend } from "../../services/spend";
import { pricePerSecond } from "../../services/transcriptionSettings";
import type { Toast } from "../notices";
import type { TranscriptionLibrary, TranscriptionSessionServices } from "./sessionServices";
import { createTranscriptionSession, type TranscriptionSession } from "./transcriptionSession";

let tw: TranscriptionWorld;
let world: LibraryWorld;
let transcription: FakeTranscriptionService;
let outcome: FakeOutcome | undefined;
let toasts: Toast[];
let reloads: number;
let recordingName: string;
let library: TranscriptionLibrary | null;
let session: TranscriptionSession;
let services: () => TranscriptionSessionServices;
let storage: MemoryStorage;

beforeEach(async () => {
  outcome = undefined;
  tw = await openTranscriptionWorld(() => outcome);
  ({ world, transcription, storage, toasts } = tw);
  reloads = 0;
  recordingName = "";
  library = world.library;
  services = (): TranscriptionSessionServices => ({
    ...tw.online,
    notify: (toast) => toasts.push(toast),
    library: () => library,
    recordingName: () => recordingName,
    clearRecordingName: () => (recordingName = ""),
    recordingsChanged: () => void (reloads += 1),
    readDuration: async () => 600,
    copyText: async () => {},
    saveDownload: async () => null,
    log: world.logs,
  });
  session = createTranscriptionSession(services());
});
afterEach(() => tw.close());

const speakersWith: TranscriptionWorld["speakersWith"] = (...voices) => tw.speakersWith(...voices);
const meta = (id: string) => tw.meta(id);
const titles = () => toasts.map((toast) => toast.title);

describe("the current file", () => {
  const upload = (name = "Созвон.MP3", type = "") => new File(["uploaded bytes"], name, { type });

  it("refuses a file that is not audio and keeps the previous one", async () => {
    session.takeUpload(upload());
    session.takeUpload(upload("notes.txt", "text/plain"));
    expect(session.store.getState().currentFile?.name).toBe("Созвон.MP3");
    expect(titles()).toEqual(["Файл выбран", "Неверный тип файла"]);
    expect(toasts[0]!.description).toBe("Созвон.MP3 (0.00 МБ)");
  });

  it("takes an upload's duration from its metadata and estimates cost and time", async () => {
    session.takeUpload(upload());
    await vi.waitFor(() => expect(session.store.getState().fileDuration).toBe(600));
    expect(session.store.getState()).toMatchObject({
      estimatedSeconds: 300,
      recordingStartedAt: null,
    });
    expect(session.store.getState().estimatedCost).toBeCloseTo(
      600 * pricePerSecond(MODEL, true),
      10,
    );
  });

  it.each([
    ["the typed name", "  Встреча ", "Встреча"],
    ["the moment of saving", "", "26.05.2026T13:34"],
  ])("is stored with «В Drive» in a folder named by %s", async (_case, typed, folder) => {
    recordingName = typed;
    session.takeUpload(upload());
    await vi.waitFor(() => expect(session.store.getState().fileDuration).toBe(600));
    await session.saveCurrentAsRecording();
    expect(world.names(folder)).toEqual(["audio.MP3", "meta.json"]);
    expect(JSON.parse(world.read(`${folder}/meta.json`))).toEqual({ duration: 600 });
    expect(world.read(`${folder}/audio.MP3`)).toBe("uploaded bytes");
    expect(session.store.getState()).toMatchObject({
      currentFile: null,
      fileDuration: null,
      autoSaving: false,
    });
    expect(recordingName).toBe("");
    expect(toasts.at(-1)).toEqual({
      title: "Аудио сохранено в Google Drive",
      description: `Папка "${folder}"`,
      status: "success",
      duration: 2000,
    });
  });

  it("stores a recording of the capture helper in its own folder without writing it again", async () => {
    world.write("26.05.2026T09:15/audio.m4a", "helper wrote this");
    await session.takeRecording({
      file: new File(["page copy"], "audio.m4a", { type: "audio/mp4" }),
      duration: 95,
      startTime: new Date(2026, 4, 26, 9, 15),
      existingFolderId: "26.05.2026T09:15",
    });
    expect(world.read("26.05.2026T09:15/audio.m4a")).toBe("helper wrote this");
    expect(JSON.parse(world.read("26.05.2026T09:15/meta.json"))).toEqual({ duration: 95 });
    expect(session.store.getState().currentFile).toBeNull();
  });

  it("keeps a capture that ended without its file under the typed name, and has the list read again", async () => {
    world.write("26.05.2026T09:15/audio.wav", "partial audio");
    recordingName = "Оборванный созвон";
    await session.keepUnfinishedRecording({ folderId: "26.05.2026T09:15", duration: 41 });
    expect(world.names("Оборванный созвон")).toEqual(["audio.wav", "meta.json"]);
    expect(JSON.parse(world.read("Оборванный созвон/meta.json"))).toEqual({ duration: 41 });
    expect([recordingName, reloads]).toEqual(["", 1]);
  });

  it("stores a live session at once with its transcript, named by its start", async () => {
    await session.takeLiveSession({
      file: new File(["live audio"], "live.webm", { type: "audio/webm" }),
      duration: 42,
      startTime: new Date(2026, 4, 26, 8, 5),
      transcript: "Живой текст",
    });
    expect(world.names("26.05.2026T08:05")).toEqual([
      "26.05.2026T08:05.txt",
      "audio.webm",
      "meta.json",
    ]);
    expect(world.read("26.05.2026T08:05/26.05.2026T08:05.txt")).toBe("Живой текст");
    expect(session.store.getState()).toMatchObject({ currentFile: null, transcriptText: "" });
  });

  it("prices a file of known duration again when the speech model changes", async () => {
    let model = MODEL;
    const priced = createTranscriptionSession({
      ...services(),
      speechModel: () => model,
    });
    priced.takeUpload(upload());
    await vi.waitFor(() => expect(priced.store.getState().fileDuration).toBe(600));
    model = "universal-3-pro";
    priced.speechModelChanged();
    expect(priced.store.getState().estimatedCost).toBeCloseTo(
      600 * pricePerSecond(model, true),
      10,
    );
  });

  it("keeps the file when storing fails", async () => {
    library = world.libraryWith(fullDisk);
    session.takeUpload(upload());
    await session.saveCurrentAsRecording();
    expect(session.store.getState()).toMatchObject({ autoSaving: false, savedFolderId: null });
    expect(session.store.getState().currentFile?.name).toBe("Созвон.MP3");
    expect(toasts.at(-1)).toEqual({
      title: "Ошибка автосохранения",
      description: "No space left on device",
      status: "error",
      duration: 5000,
    });
    expect(world.logs.lines).toContain("Google Drive auto-save error: No space left on device");
  });

  it("is transcribed with progress, shown, priced by its estimate and stored with identification", async () => {
    speakersWith(["Анна", "vp-anna"]);
    session.takeUpload(upload("Созвон.m4a", "audio/mp4"));
    await vi.waitFor(() => expect(session.store.getState().estimatedSeconds).toBe(300));
    const stages: unknown[] = [];
    session.store.subscribe(() => {
      const { progress } = session.store.getState();
      if (progress && JSON.stringify(progress) !== JSON.stringify(stages.at(-1)))
        stages.push(progress);
    });
    await session.transcribeCurrentFile();
    expect(stages).toEqual([
      { stage: "uploading", status: "processing" },
      { stage: "transcribing", status: "queued" },
      { stage: "transcribing", status: "completed" },
    ]);
    expect(session.store.getState()).toMatchObject({
      transcriptText: transcriptOfFake,
      languageCode: "ru",
      transcribing: false,
      progress: null,
      progressPercent: 0,
      savedFolderId: "26.05.2026T13:34",
    });
    expect(transcription.creations[0]!.body).toMatchObject({
      speaker_labels: true,
      speech_models: [MODEL],
      language_detection: true,
    });
    await vi.waitFor(() =>
      expect(loadSpend(storage).spend).toBeCloseTo(600 * pricePerSecond(MODEL, true), 8),
    );
    expect(world.names("26.05.2026T13:34")).toEqual([
      "26.05.2026T13:34.txt",
      "audio.m4a",
      "speakers.meta.json",
    ]);
    expect(world.read("26.05.2026T13:34/26.05.2026T13:34.txt")).toMatch(/^\[00:00\] Анна:/);
    expect(meta("26.05.2026T13:34").identification).toMatchObject({ status: "done" });
    expect(toasts.slice(1)).toEqual([
      {
        title: "Транскрибация завершена!",
        description: "С определением спикеров • Язык: RU",
        status: "success",
        duration: 5000,
      },
      {
        title: "Сохранено в Google Drive!",
        description: 'Запись "26.05.2026T13:34" сохранена',
        status: "success",
        duration: 3000,
      },
    ]);

    // Storing again writes into the same folder, without the audio a second time.
    await session.storeCurrentTranscript();
    expect(world.names("").filter((name) => name.startsWith("26.05"))).toEqual([
      "26.05.2026T13:34",
    ]);
  });

  it("keeps the file after a failed transcription and adds no spend", async () => {
    outcome = { status: "error", error: "Audio too short" };
    session.takeUpload(upload());
    await session.transcribeCurrentFile();
    expect(session.store.getState()).toMatchObject({ transcriptText: "", transcribing: false });
    expect(session.store.getState().currentFile).not.toBeNull();
    expect(toasts.at(-1)).toEqual({
      title: "Ошибка транскрибации",
      description: "Transcription failed: Audio too short",
      status: "error",
      duration: 10_000,
    });
    expect(loadSpend(storage).spend).toBe(0);
    expect(world.names("")).toEqual([]);
  });

  it("in a browser shows the transcript and stores nothing", async () => {
    library = null;
    session.takeUpload(upload());
    await session.transcribeCurrentFile();
    expect(session.store.getState().transcriptText).toBe(transcriptOfFake);
    expect(world.names("")).toEqual([]);
    expect(titles().at(-1)).toBe("Транскрибация завершена!");
  });
});
