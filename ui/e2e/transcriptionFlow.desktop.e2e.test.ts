// The transcription flow in the real desktop window: `orvane` (ORVANE_BINARY) under the test
// environment, driven over its DevTools endpoint with raw CDP, on a prepared data folder, with
// the local fakes of the transcription and voiceprint services. Skipped without ORVANE_BINARY.
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  startFakeTranscriptionService,
  defaultOutcome,
  type FakeOutcome,
  type FakeTranscriptionService,
  DEFAULT_FAKE_TRANSCRIPT,
} from "../test-support/fakeTranscriptionService";
import {
  startFakeVoiceprintService,
  type FakeVoiceprintService,
} from "../test-support/fakeVoiceprintService";
import {
  act as actIn,
  closeToasts as closeToastsIn,
  buttonIn,
  clickButton,
  openDesktopWindow,
  rowOf as row,
  toastShown as toastShownIn,
  typeRecordingName as typeRecordingNameIn,
  type RunningHost,
} from "../test-support/desktopWindow";
import { shortenForToast } from "../src/window/toastText";
import { wavBytes } from "../test-support/wavFile";

const binary = process.env.ORVANE_BINARY;
let host: RunningHost;
let home: string;
let dataRoot: string;
let transcription: FakeTranscriptionService;
let voiceprints: FakeVoiceprintService;
let outcome: FakeOutcome;

const at = (path: string) => join(dataRoot, path);
const read = (path: string) => nodeFs.readFileSync(at(path), "utf8");
const FAKE_TEXT = DEFAULT_FAKE_TRANSCRIPT;

const act = (expression: string) => actIn(host.cdp, expression);
const click = (scope: string, name: string) => clickButton(host.cdp, scope, name);
const toastShown = (title: string) => toastShownIn(host.cdp, title);
const closeToasts = () => closeToastsIn(host.cdp);

function speakers(...entries: [string, string | null][]) {
  nodeFs.writeFileSync(
    at("speakers.json"),
    JSON.stringify({
      speakers: entries.map(([name, voiceprint]) => ({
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

/** Puts a file into the upload zone's chooser as the user would. */
async function upload(name: string, bytes: Buffer, type: string) {
  await uploadMade(
    name,
    `[Uint8Array.from(atob(${JSON.stringify(bytes.toString("base64"))}), (c) => c.charCodeAt(0))]`,
    type,
  );
}

/** The same with the file's parts made in the page by `parts`, an expression. */
async function uploadMade(name: string, parts: string, type: string) {
  await act(`(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(${parts}, ${JSON.stringify(name)}, { type: ${JSON.stringify(type)} }));
    const input = document.querySelector('.drop-zone input[type=file]');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
  await host.cdp.waitFor(`!!document.querySelector('[data-testid=file-duration]')`, 15_000);
}

const typeRecordingName = (name: string) => typeRecordingNameIn(host.cdp, name);

const meta = (id: string) =>
  JSON.parse(read(`${id}/speakers.meta.json`)) as {
    transcriptId: string | null;
    identification: { status: string; matches: unknown[] };
  };
const spend = async () =>
  Number(await host.cdp.evaluate(`localStorage.getItem("assemblyai_credits_used") ?? "0"`));

describe.skipIf(!binary)("transcription in the desktop window", () => {
  beforeAll(async () => {
    home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-transcription-"));
    dataRoot = join(home, "Data");
    for (const id of ["Без голосов", "Знакомый голос", "Сбой голосов", "Сбой сервиса"]) {
      nodeFs.mkdirSync(at(id), { recursive: true });
      nodeFs.writeFileSync(at(`${id}/audio.wav`), wavBytes(12, 8000, 440));
    }
    transcription = await startFakeTranscriptionService({
      processingReads: 0,
      outcome: () => outcome,
    });
    voiceprints = await startFakeVoiceprintService({
      voices: [
        {
          diarizationSpeaker: "SPEAKER_00",
          segments: [{ start: 0, end: 6.4 }],
          voiceprint: "vp-anna",
          confidence: 88,
        },
      ],
    });

    host = await openDesktopWindow(binary!, {
      home,
      dataRoot,
      env: { ORVANE_TRANSCRIPTION_API_URL: transcription.url, ORVANE_SERVER_URL: voiceprints.url },
      storage: { assemblyai_api_key: transcription.apiKey },
      ready: "document.querySelectorAll('.recording-item').length === 4",
    });
  }, 120_000);

  afterAll(async () => {
    await host?.stop();
    await transcription?.close();
    await voiceprints?.close();
    if (home) nodeFs.rmSync(home, { recursive: true, force: true });
  });

  beforeEach(async () => {
    outcome = defaultOutcome();
    voiceprints.failure = null;
    if (host) await closeToasts();
  });

  it("transcribes a list recording: transcript, skipped identification without voiceprints, spend", async () => {
    speakers(["Вера", null]);
    const before = await spend();
    await click(row("Без голосов"), "Транскриб.");
    expect(await toastShown("Транскрибация завершена: Без голосов")).toBeTruthy();
    expect(read("Без голосов/Без голосов.txt")).toBe(FAKE_TEXT);
    expect(meta("Без голосов").identification).toEqual({ status: "skipped", matches: [] });
    expect(meta("Без голосов").transcriptId).toBe(transcription.creations.at(-1)!.id);
    expect(voiceprints.requests).toEqual([]);
    // 12 s of audio with the default model and speaker labels.
    expect((await spend()) - before).toBeCloseTo((12 * 0.17) / 3600, 8);
    await host.cdp.waitFor(`!!(${buttonIn(row("Без голосов"), "Текст")})`, 5_000);
    expect(await host.cdp.evaluate(`!!(${buttonIn(row("Без голосов"), "Транскриб.")})`)).toBe(
      false,
    );
  });

  it("writes the name of a known voice into the stored transcript", async () => {
    speakers(["Анна", "vp-anna"]);
    await click(row("Знакомый голос"), "Транскриб.");
    await toastShown("Транскрибация завершена: Знакомый голос");
    expect(read("Знакомый голос/Знакомый голос.txt")).toBe(
      FAKE_TEXT.replace("[00:00] Speaker A:", "[00:00] Анна:"),
    );
    expect(meta("Знакомый голос").identification).toEqual({
      status: "done",
      matches: [
        { label: "A", name: "Анна", confidence: 88, tier: "high" },
        { label: "B", name: null, confidence: 0, tier: "low" },
      ],
    });
    const sent = voiceprints.requests.at(-1)!;
    expect(sent.references).toEqual([{ label: "Анна", voiceprint: "vp-anna" }]);
    expect(sent.audio.bytes.equals(nodeFs.readFileSync(at("Знакомый голос/audio.wav")))).toBe(true);
  });

  it("keeps the transcript when identification fails, with status error and a warning", async () => {
    speakers(["Анна", "vp-anna"]);
    voiceprints.failure = { status: 502, text: "upstream down" };
    await click(row("Сбой голосов"), "Транскриб.");
    expect(await toastShown("Распознавание голосов не удалось")).toContain(
      "identify proxy failed: 502 upstream down",
    );
    await toastShown("Транскрибация завершена: Сбой голосов");
    expect(read("Сбой голосов/Сбой голосов.txt")).toBe(FAKE_TEXT);
    expect(meta("Сбой голосов").identification).toEqual({ status: "error", matches: [] });
  });

  it("stores nothing when the service fails the transcription", async () => {
    outcome = { status: "error", error: "File does not appear to contain audio." };
    const before = await spend();
    await click(row("Сбой сервиса"), "Транскриб.");
    expect(await toastShown("Ошибка транскрибации")).toContain(
      "Transcription failed: File does not appear to contain audio.",
    );
    expect(nodeFs.readdirSync(at("Сбой сервиса"))).toEqual(["audio.wav"]);
    expect(await spend()).toBe(before);
    expect(await host.cdp.evaluate(`!!(${buttonIn(row("Сбой сервиса"), "Транскриб.")})`)).toBe(
      true,
    );
  });

  it("stores an upload with «В Drive» in the folder of the typed name", async () => {
    await typeRecordingName("Встреча");
    await upload("Планёрка.WAV", wavBytes(3), "audio/wav");
    await click("document", "В Drive");
    expect(await toastShown("Аудио сохранено в Google Drive")).toContain('Папка "Встреча"');
    expect(nodeFs.readdirSync(at("Встреча")).sort()).toEqual(["audio.WAV", "meta.json"]);
    expect(nodeFs.readFileSync(at("Встреча/audio.WAV")).equals(wavBytes(3))).toBe(true);
    expect(JSON.parse(read("Встреча/meta.json"))).toEqual({ duration: 3 });
    await host.cdp.waitFor(`!!(${row("Встреча")})`, 10_000);
    expect(await host.cdp.evaluate(`document.querySelector('[data-testid=current-file]')`)).toBe(
      null,
    );
  });

  it("saves the current file into the download folder, never over a file, saying where", async () => {
    // Just over 16 MB, so that it goes to the host in more than one piece, made alike in the page.
    const size = 16 * 1024 * 1024 + 4000;
    const noise = (i: number) => (i * 131 + (i >>> 9)) & 255;
    const header = wavBytes(0, 48_000);
    header.writeUInt32LE(size - 8, 4);
    header.writeUInt32LE(size - 44, 40);
    const source = Buffer.concat([
      header,
      Buffer.from(new Uint8Array(size - 44).map((_, i) => noise(i))),
    ]);
    await uploadMade(
      "Планёрка.wav",
      `[Uint8Array.from(atob(${JSON.stringify(header.toString("base64"))}), (c) => c.charCodeAt(0)),
        new Uint8Array(${size - 44}).map((_, i) => (${noise.toString()})(i))]`,
      "audio/wav",
    );
    const downloads = join(home, "Downloads");
    for (const saved of ["Планёрка.wav", "Планёрка (2).wav"]) {
      await closeToasts();
      await click(`document.querySelector('[data-testid=current-file]')`, "Скачать");
      expect(await toastShown("Сохранено в загрузки")).toContain(
        shortenForToast(join(downloads, saved)),
      );
      expect(nodeFs.readFileSync(join(downloads, saved)).equals(source)).toBe(true);
    }
    // Nothing else: no piece or hidden file of the writes is left behind.
    expect(nodeFs.readdirSync(downloads).sort()).toEqual(["Планёрка (2).wav", "Планёрка.wav"]);
  });

  it("transcribes an upload from the work column and stores it with the names found", async () => {
    speakers(["Анна", "vp-anna"]);
    await upload("Созвон.wav", wavBytes(12), "audio/wav");
    await click("document", "Транскрибировать");
    await toastShown("Сохранено в Google Drive!");
    const stored = (await host.cdp.evaluate(
      `document.querySelector('[data-testid=result-text]').value`,
    )) as string;
    expect(stored).toBe(FAKE_TEXT);
    const folder = nodeFs
      .readdirSync(dataRoot)
      .find((name) => /^\d\d\.\d\d\.\d{4}T\d\d:\d\d/.test(name))!;
    expect(nodeFs.readdirSync(at(folder)).sort()).toEqual([
      `${folder}.txt`,
      "audio.wav",
      "speakers.meta.json",
    ]);
    expect(read(`${folder}/${folder}.txt`)).toBe(
      FAKE_TEXT.replace("[00:00] Speaker A:", "[00:00] Анна:"),
    );
    expect(meta(folder).identification.status).toBe("done");
  });
});
