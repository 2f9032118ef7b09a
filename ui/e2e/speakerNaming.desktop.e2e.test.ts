// Naming speakers in the real desktop window: `orvane` (ORVANE_BINARY) under the test environment,
// driven over its DevTools endpoint with raw CDP, on a prepared data folder, with the local fakes
// of the transcription and voiceprint services. Skipped without ORVANE_BINARY.
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  startFakeTranscriptionService,
  defaultOutcome,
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
  rowOf,
  toastShown as toastShownIn,
  typeInto as typeIntoIn,
  type RunningHost,
} from "../test-support/desktopWindow";
import { wavBytes } from "../test-support/wavFile";

const binary = process.env.ORVANE_BINARY;
let host: RunningHost;
let home: string;
let dataRoot: string;
let transcription: FakeTranscriptionService;
let voiceprints: FakeVoiceprintService;

const at = (path: string) => join(dataRoot, path);
const read = (path: string) => nodeFs.readFileSync(at(path), "utf8");
const transcriptOf = (id: string) => read(`${id}/${id}.txt`);
/** What the fake transcription service answers, as the window stores it. */
const FAKE_TEXT = DEFAULT_FAKE_TRANSCRIPT;
const RECORDINGS = ["Созвон 1", "Созвон 2", "Созвон 3", "Созвон 4", "Созвон 5"];

const act = (expression: string) => actIn(host.cdp, expression);
const panel = `document.querySelector('[data-testid=speaker-panel]')`;
const card = (heading: string) =>
  `document.querySelector('[data-testid=speaker-card][data-speaker=${JSON.stringify(heading)}]')`;

const toastShown = (title: string) => toastShownIn(host.cdp, title);
const closeToasts = () => closeToastsIn(host.cdp);

/** Opens the recording's transcript and waits for its speaker panel. */
async function openTranscript(id: string) {
  await clickButton(host.cdp, rowOf(id), "Текст");
  await host.cdp.waitFor(
    `${rowOf(id)}?.parentElement.querySelector('[data-testid=speaker-panel]') != null`,
    15_000,
  );
}

const typeInto = (field: string, text: string, enter = false) =>
  typeIntoIn(host.cdp, field, text, enter);

/** Types a name into the speaker picker of a card and presses Enter, as the user would. */
async function typeSpeakerName(heading: string, name: string) {
  await act(`(${card(heading)}).querySelector('[data-testid=speaker-picker]').click()`);
  const field = `document.querySelector('input[placeholder="Поиск или новое имя..."]')`;
  await host.cdp.waitFor(`!!(${field})`, 10_000);
  await typeInto(field, name, true);
  await host.cdp.waitFor(
    `(${card(heading)}).querySelector('[data-testid=speaker-picker]').textContent === ${JSON.stringify(name)}`,
    10_000,
  );
}

const speakersFile = () =>
  JSON.parse(read("speakers.json")) as {
    speakers: { name: string; voiceprint: string | null; enrollmentCandidates: unknown[] }[];
  };

/** Seconds of sound in a 16-bit PCM WAV file. */
function wavSeconds(bytes: Buffer): number {
  const channels = bytes.readUInt16LE(22);
  const rate = bytes.readUInt32LE(24);
  return bytes.readUInt32LE(40) / (channels * rate * 2);
}

describe.skipIf(!binary)("naming speakers in the desktop window", () => {
  beforeAll(async () => {
    home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-speakers-"));
    dataRoot = join(home, "Data");
    RECORDINGS.forEach((id, index) => {
      nodeFs.mkdirSync(at(id), { recursive: true });
      nodeFs.writeFileSync(at(`${id}/audio.wav`), wavBytes(12, 8000, 300 + 100 * index));
    });
    for (const id of ["Созвон 1", "Созвон 2", "Созвон 5"]) {
      nodeFs.writeFileSync(at(`${id}/${id}.txt`), FAKE_TEXT);
    }
    transcription = await startFakeTranscriptionService({
      processingReads: 0,
      outcome: () => defaultOutcome(),
    });
    voiceprints = await startFakeVoiceprintService();
    host = await openDesktopWindow(binary!, {
      home,
      dataRoot,
      env: { ORVANE_TRANSCRIPTION_API_URL: transcription.url, ORVANE_SERVER_URL: voiceprints.url },
      storage: { assemblyai_api_key: transcription.apiKey },
      ready: `document.querySelectorAll('.recording-item').length === ${RECORDINGS.length}`,
    });
  }, 120_000);

  afterAll(async () => {
    await host?.stop();
    await transcription?.close();
    await voiceprints?.close();
    if (home) nodeFs.rmSync(home, { recursive: true, force: true });
  });

  beforeEach(async () => {
    if (host) await closeToasts();
  });

  it("names Speaker A «Анна» in two recordings: a new person, then her voiceprint from the second", async () => {
    await openTranscript("Созвон 1");
    expect(
      await host.cdp.evaluate(
        `[...document.querySelectorAll('[data-testid=speaker-card]')].map((c) => c.dataset.speaker)`,
      ),
    ).toEqual(["Speaker A", "Speaker B"]);
    await typeSpeakerName("Speaker A", "Анна");
    await clickButton(host.cdp, panel, "Сохранить");
    await toastShown("Спикеры обновлены");
    expect(transcriptOf("Созвон 1")).toBe(FAKE_TEXT.replace("Speaker A:", "Анна:"));
    expect(speakersFile().speakers).toEqual([
      {
        name: "Анна",
        role: "",
        company: "",
        voiceprint: null,
        enrollmentCandidates: [{ recordingId: "Созвон 1", speakerLabel: "A", clipDuration: 7 }],
        appearances: 0,
      },
    ]);
    // The opened transcript shows the stored names; its panel starts over.
    await host.cdp.waitFor(`!!(${card("Анна")})`, 10_000);
    expect(voiceprints.requests).toEqual([]);

    await openTranscript("Созвон 2");
    await typeSpeakerName("Speaker A", "Анна");
    await clickButton(host.cdp, panel, "Сохранить");
    await toastShown("Спикеры обновлены");
    await toastShown("Голос «Анна» добавлен в базу");

    const [clip] = voiceprints.requests;
    expect(voiceprints.requests.map((r) => [r.operation, r.audio.fileName, r.audio.type])).toEqual([
      ["voiceprint", "clip.wav", "audio/wav"],
    ]);
    // Speaker A's turn of the second recording: 0 to 7 s of its audio.
    expect(wavSeconds(clip!.audio.bytes)).toBeCloseTo(7, 2);
    const anna = speakersFile().speakers[0]!;
    expect(anna.voiceprint).toMatch(/^vp-/);
    expect(anna.enrollmentCandidates).toHaveLength(2);
  });

  it("writes a sure match of a later recording into its transcript and offers a middling one as a hint", async () => {
    const anna = speakersFile().speakers[0]!.voiceprint!;
    const voice = (confidence: number) => [
      {
        diarizationSpeaker: "SPEAKER_00",
        segments: [{ start: 0, end: 6.4 }],
        voiceprint: anna,
        confidence,
      },
    ];
    voiceprints.voices = voice(88);
    await clickButton(host.cdp, rowOf("Созвон 3"), "Транскриб.");
    await toastShown("Транскрибация завершена: Созвон 3");
    expect(transcriptOf("Созвон 3")).toBe(FAKE_TEXT.replace("Speaker A:", "Анна:"));
    await openTranscript("Созвон 3");
    expect(await host.cdp.evaluate(`!!(${card("Анна")})`)).toBe(true);
    expect(await host.cdp.evaluate(`!!document.querySelector('[data-testid=speaker-hint]')`)).toBe(
      false,
    );

    voiceprints.voices = voice(55);
    await clickButton(host.cdp, rowOf("Созвон 4"), "Транскриб.");
    await toastShown("Транскрибация завершена: Созвон 4");
    expect(transcriptOf("Созвон 4")).toBe(FAKE_TEXT);
    await openTranscript("Созвон 4");
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=speaker-hint]')`, 10_000);
    const hints = await host.cdp.evaluate(
      `[...document.querySelectorAll('[data-testid=speaker-hint]')].map((h) => [h.closest('[data-testid=speaker-card]').dataset.speaker, h.textContent])`,
    );
    expect(hints).toEqual([["Speaker A", "возможно: Анна (55%)"]]);

    await act(`document.querySelector('[data-testid=speaker-hint]').click()`);
    await clickButton(host.cdp, panel, "Сохранить");
    await toastShown("Спикеры обновлены");
    expect(transcriptOf("Созвон 4")).toBe(FAKE_TEXT.replace("Speaker A:", "Анна:"));
    // Her voiceprint is made once.
    expect(voiceprints.requests.filter((r) => r.operation === "voiceprint")).toHaveLength(1);
  });

  it("edits a known person's role and adds her company from the speaker picker", async () => {
    await openTranscript("Созвон 1");
    await act(`(${card("Анна")}).querySelector('[data-testid=speaker-picker]').click()`);
    const row = `document.querySelector('[role=button][data-speaker="Анна"]')`;
    await host.cdp.waitFor(`!!(${row})`, 10_000);
    await clickButton(host.cdp, row, "Редактировать");
    await typeInto(`document.querySelector('input[placeholder="Роль"]')`, "CTO");
    await act(
      `document.querySelector('input[placeholder="Роль"]').parentElement.querySelector('[data-testid=company-picker]').click()`,
    );
    const companySearch = `document.querySelector('input[placeholder="Поиск или новая..."]')`;
    await host.cdp.waitFor(`!!(${companySearch})`, 10_000);
    await typeInto(companySearch, "Acme, Inc.", true);
    await toastShown('Компания "Acme, Inc." добавлена');
    await host.cdp.waitFor(
      `document.querySelector('input[placeholder="Роль"]')?.parentElement.querySelector('[data-testid=company-picker]').textContent === "Acme, Inc."`,
      10_000,
    );
    await clickButton(
      host.cdp,
      `document.querySelector('input[placeholder="Роль"]').parentElement`,
      "Сохранить",
    );
    await toastShown("Анна обновлён");
    const stored = JSON.parse(read("speakers.json"));
    expect(stored.companies).toEqual([{ id: "acme-inc", name: "Acme, Inc." }]);
    expect(stored.speakers[0]).toMatchObject({ name: "Анна", role: "CTO", company: "Acme, Inc." });
    expect(stored.speakers[0].voiceprint).toMatch(/^vp-/);
    await host.cdp.waitFor(`(${row})?.textContent.includes("CTO · Acme, Inc.")`, 10_000);
  });

  it("keeps an unreadable speakers.json byte for byte and shows the failed save", async () => {
    await openTranscript("Созвон 5");
    const damaged = Buffer.from('{"speakers": [{"name": "Анна", "voiceprint": "vp-', "utf8");
    nodeFs.writeFileSync(at("speakers.json"), damaged);
    await typeSpeakerName("Speaker B", "Борис");
    await clickButton(host.cdp, panel, "Сохранить");
    expect(await toastShown("Ошибка сохранения")).toContain("cannot be read");
    expect(nodeFs.readFileSync(at("speakers.json")).equals(damaged)).toBe(true);
    expect(transcriptOf("Созвон 5")).toBe(FAKE_TEXT);
    expect(await host.cdp.evaluate(`!!(${buttonIn(panel, "Сохранить")})`)).toBe(true);
  });
});
