// The transcription session over a real library in a temporary folder and the local fakes of
// the transcription and voiceprint services, over real HTTP.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  startFakeTranscriptionService,
  type FakeOutcome,
  type FakeTranscriptionService,
} from "../../../test-support/fakeTranscriptionService";
import {
  startFakeVoiceprintService,
  type FakeVoiceprintService,
} from "../../../test-support/fakeVoiceprintService";
import { MemoryStorage } from "../../../test-support/memoryStorage";
import type { RecordingEntry } from "../../library";
import {
  fullDisk,
  openLibraryWorld,
  type LibraryWorld,
} from "../../../test-support/library/libraryWorld";
import { addSpend, loadSpend } from "../../services/spend";
import { transcribe } from "../../services/transcriptionClient";
import { pricePerSecond } from "../../services/transcriptionSettings";
import { identifySpeakers } from "../../services/voiceprintClient";
import type { Toast } from "../notices";
import type { TranscriptionLibrary, TranscriptionSessionServices } from "./sessionServices";
import { createTranscriptionSession, type TranscriptionSession } from "./transcriptionSession";

const MODEL = "universal-2";
const savedAt = new Date(2026, 4, 26, 13, 34, 20);
const transcriptOfFake =
  "[00:00] Speaker A:\nДобрый день, начнём созвон.\n\n[00:07] Speaker B:\nДа, я вас хорошо слышу.";

let world: LibraryWorld;
let transcription: FakeTranscriptionService;
let voiceprints: FakeVoiceprintService;
let outcome: FakeOutcome | undefined;
let toasts: Toast[];
let patches: [string, Partial<RecordingEntry>][];
let recordingName: string;
let library: TranscriptionLibrary | null;
let session: TranscriptionSession;
let services: () => TranscriptionSessionServices;
let storage: MemoryStorage;

beforeEach(async () => {
  world = await openLibraryWorld();
  outcome = undefined;
  transcription = await startFakeTranscriptionService({
    processingReads: 0,
    outcome: (_creation, upload) => outcome ?? defaultWithDuration(upload?.bytes.length),
  });
  voiceprints = await startFakeVoiceprintService({
    voices: [
      {
        diarizationSpeaker: "SPEAKER_00",
        segments: [{ start: 0, end: 6.4 }],
        voiceprint: "vp-anna",
        confidence: 91,
      },
      {
        diarizationSpeaker: "SPEAKER_01",
        segments: [{ start: 7.2, end: 11.8 }],
        voiceprint: "vp-boris",
        confidence: 55,
      },
    ],
  });
  storage = new MemoryStorage();
  toasts = [];
  patches = [];
  recordingName = "";
  library = world.library;
  services = (): TranscriptionSessionServices => ({
    transcribe: (audio, options, onProgress) =>
      transcribe(
        audio,
        { ...options, baseUrl: transcription.url, apiKey: transcription.apiKey },
        onProgress,
      ),
    identifySpeakers: (audio, references) =>
      identifySpeakers(audio, references, { baseUrl: voiceprints.url }),
    speechModel: () => MODEL,
    addSpend: (amount) => void addSpend(storage, amount),
    notify: (toast) => toasts.push(toast),
    library: () => library,
    recordingName: () => recordingName,
    clearRecordingName: () => (recordingName = ""),
    readDuration: async () => 600,
    copyText: async () => {},
    saveDownload: async () => null,
    now: () => savedAt,
    log: world.logs,
  });
  session = createTranscriptionSession(services());
  session.watchRecordings((change) => {
    if (change.type === "patch") patches.push([change.recordingId, change.patch]);
  });
});
afterEach(async () => {
  await transcription.close();
  await voiceprints.close();
  await world.close();
});

function defaultWithDuration(bytes = 0): FakeOutcome {
  return {
    status: "completed",
    text: "Добрый день, начнём созвон. Да, я вас хорошо слышу.",
    utterances: [
      { speaker: "A", start: 0, end: 6400, text: "Добрый день, начнём созвон." },
      { speaker: "B", start: 7200, end: 11_800, text: "Да, я вас хорошо слышу." },
    ],
    language_code: "ru",
    audio_duration: bytes > 0 ? 1800 : null,
  };
}

function speakersWith(...voiceprintsOf: [string, string | null][]) {
  world.write(
    "speakers.json",
    JSON.stringify({
      speakers: voiceprintsOf.map(([name, voiceprint]) => ({
        name,
        role: "",
        company: "",
        voiceprint,
        enrollmentCandidates: [],
        appearances: 1,
      })),
    }),
  );
}

function listEntry(id: string, audioName = "audio.m4a"): RecordingEntry {
  world.write(`${id}/${audioName}`, "recorded call bytes");
  return {
    id,
    timestamp: id,
    createdTime: 0,
    audioDuration: 12,
    audio: { id: audioName, name: audioName, path: "", mimeType: "", size: 19, createdTime: 0 },
  };
}

const meta = (id: string) =>
  JSON.parse(world.read(`${id}/speakers.meta.json`)) as Record<string, unknown>;
const titles = () => toasts.map((toast) => toast.title);

describe("transcribing a recording of the list", () => {
  it("stores the transcript and a skipped identification when no voiceprint is known, and adds the spend", async () => {
    speakersWith(["Вера", null]);
    await session.transcribeListRecording(listEntry("26.05.2026T10:00"));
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
    expect(patches).toEqual([
      [
        "26.05.2026T10:00",
        { transcription: expect.objectContaining({ name: "26.05.2026T10:00.txt" }) },
      ],
    ]);
    expect(toasts).toEqual([
      { title: "Транскрибация завершена: 26.05.2026T10:00", status: "success", duration: 3000 },
    ]);
    expect(session.store.getState().transcribingRecordings.size).toBe(0);
  });

  it("writes the name of a known voice into the stored transcript", async () => {
    speakersWith(["Анна", "vp-anna"], ["Борис", "vp-boris"]);
    await session.transcribeListRecording(listEntry("Планёрка"));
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
    await session.transcribeListRecording(listEntry("26.05.2026T11:00"));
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
    await session.transcribeListRecording(listEntry("26.05.2026T12:00"));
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
    expect(patches).toEqual([]);
    expect(session.store.getState().transcribingRecordings.size).toBe(0);
  });

  it("runs several recordings at once, each marked while it runs", async () => {
    const runs = [listEntry("Первая"), listEntry("Вторая")].map((entry) =>
      session.transcribeListRecording(entry),
    );
    expect([...session.store.getState().transcribingRecordings]).toEqual(["Первая", "Вторая"]);
    await Promise.all(runs);
    expect(session.store.getState().transcribingRecordings.size).toBe(0);
    expect(world.names("Первая")).toContain("Первая.txt");
    expect(world.names("Вторая")).toContain("Вторая.txt");
    await vi.waitFor(() =>
      expect(loadSpend(storage).spend).toBeCloseTo(2 * 1800 * pricePerSecond(MODEL, true), 8),
    );
  });
});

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
    const reloads: string[] = [];
    session.watchRecordings((change) => reloads.push(change.type));
    await session.keepUnfinishedRecording({ folderId: "26.05.2026T09:15", duration: 41 });
    expect(world.names("Оборванный созвон")).toEqual(["audio.wav", "meta.json"]);
    expect(JSON.parse(world.read("Оборванный созвон/meta.json"))).toEqual({ duration: 41 });
    expect([recordingName, reloads]).toEqual(["", ["reload"]]);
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
