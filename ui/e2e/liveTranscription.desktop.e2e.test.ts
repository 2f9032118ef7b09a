// Live transcription in the real desktop window: `orvane` (ORVANE_BINARY) answers the page's
// token path itself, asking the local fake of the streaming service configured as its streaming
// address; the test environment's microphone is fed with a tone. Skipped without ORVANE_BINARY.
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  act as actIn,
  clickButton,
  openDesktopWindow,
  toastText,
  typeRecordingName as typeRecordingNameIn,
  type RunningHost,
} from "../test-support/desktopWindow";
import {
  startFakeStreamingService,
  type FakeStreamingService,
} from "../test-support/fakeStreamingService";

const binary = process.env.ORVANE_BINARY;
let host: RunningHost & { stderr?: () => string };
let home: string;
let dataRoot: string;
let streaming: FakeStreamingService;
let stopFeeding: () => void = () => {};

const SCRIPT = [
  { afterSeconds: 0.3, transcript: "прив", endOfTurn: false },
  { afterSeconds: 0.6, transcript: "привет", formatted: "Привет.", endOfTurn: true },
  { afterSeconds: 1.0, transcript: "как дела", formatted: "Как дела?", endOfTurn: true },
  // The last phrase: the service ends it only when the session is terminated.
  { afterSeconds: 1.3, transcript: "до связи", formatted: "До связи!", endOfTurn: false },
];
const panel = `document.querySelector('[data-testid=live-panel]')`;
const act = (expression: string) => actIn(host.cdp, expression);
const waitFor = (expression: string, timeoutMs = 30_000) => host.cdp.waitFor(expression, timeoutMs);
const at = (path: string) => join(dataRoot, path);

const typeRecordingName = (name: string) => typeRecordingNameIn(host.cdp, name);

/** Waits until the recording is stored: its transcript is written last. */
async function savedAs(name: string) {
  await expect
    .poll(() => nodeFs.existsSync(at(`${name}/${name}.txt`)), { timeout: 30_000, interval: 200 })
    .toBe(true);
}

const liveTranscript = `document.querySelector('[data-testid=live-transcript]')?.textContent`;
const livePartial = `document.querySelector('[data-testid=live-partial]')?.textContent`;

describe.skipIf(!binary || !process.env.ORVANE_TEST_MIC_FIFO)(
  "live transcription in the desktop window",
  () => {
    beforeAll(async () => {
      home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-live-"));
      dataRoot = join(home, "Data");
      nodeFs.mkdirSync(dataRoot, { recursive: true });
      const support = pathToFileURL(resolve(__dirname, "../../host/tests/support/microphone.mjs"));
      const { feedMicrophone } = (await import(support.href)) as {
        feedMicrophone(): () => void;
      };
      stopFeeding = feedMicrophone();
      streaming = await startFakeStreamingService({ script: SCRIPT });
      host = await openDesktopWindow(binary!, {
        home,
        dataRoot,
        env: { ORVANE_TRANSCRIPTION_STREAMING_URL: streaming.socketUrl },
        storage: { assemblyai_api_key: streaming.apiKey },
        ready: `!!(${panel})`,
      });
    }, 120_000);

    afterAll(async () => {
      await host?.stop();
      stopFeeding();
      await streaming?.close();
      if (home) nodeFs.rmSync(home, { recursive: true, force: true });
    });

    beforeEach(() => {
      streaming.options.failAfterSeconds = undefined;
    });

    it("the host answers the token path: a live session is saved as a recording with its transcript", async () => {
      await typeRecordingName("Живой созвон");
      await clickButton(host.cdp, panel, "Live Transcribe");
      await waitFor(`!!document.querySelector('[data-testid=live-mark]')`);
      await waitFor(`${liveTranscript} === "Привет. Как дела?"`);
      await waitFor(`${livePartial} === "до связи"`);
      await clickButton(host.cdp, panel, "Остановить Live");
      await savedAs("Живой созвон");

      // Each phrase once, formatted, and the phrase the service finished after "Стоп" as well.
      expect(nodeFs.readFileSync(at("Живой созвон/Живой созвон.txt"), "utf8")).toBe(
        "Привет. Как дела? До связи!",
      );
      const wav = nodeFs.readFileSync(at("Живой созвон/audio.wav"));
      expect(wav.toString("ascii", 8, 12)).toBe("WAVE");
      expect(wav.readUInt32LE(24)).toBe(16000);
      expect(wav.readUInt32LE(40)).toBeGreaterThan(1.0 * 16000 * 2);
      const meta = JSON.parse(nodeFs.readFileSync(at("Живой созвон/meta.json"), "utf8")) as {
        duration: number;
      };
      expect(meta.duration).toBeGreaterThan(1);

      // The key reached the service through the host, and nowhere else.
      expect(streaming.tokenRequests.at(-1)).toEqual({
        authorization: streaming.apiKey,
        query: "?expires_in_seconds=60",
      });
      const session = streaming.sessions.at(-1)!;
      expect(session.query).toMatch(/^token=[^&]+&speech_model=whisper-rt&sample_rate=16000&/);
      expect(new Set(session.chunks.map((chunk) => chunk.bytes))).toEqual(new Set([3200]));
      expect(session.terminated).toBe(true);
      expect(session.closeCode).toBe(1000);
      expect(host.stderr?.() ?? "").not.toContain(streaming.apiKey);
    });

    it("the service failing mid-session shows its error, and the audio is still delivered and saved", async () => {
      streaming.options.failAfterSeconds = 0.8;
      streaming.options.failureText = "Сервис недоступен";
      await typeRecordingName("Оборванный созвон");
      await clickButton(host.cdp, panel, "Live Transcribe");
      await waitFor(`!!(${toastText("Ошибка стриминга")})`);
      expect(await host.cdp.evaluate(toastText("Ошибка стриминга"))).toContain("Сервис недоступен");
      await savedAs("Оборванный созвон");
      const wav = nodeFs.readFileSync(at("Оборванный созвон/audio.wav"));
      expect(wav.readUInt32LE(40)).toBeGreaterThan(0.5 * 16000 * 2);
      // The phrase finished before the failure is kept with the audio.
      expect(nodeFs.readFileSync(at("Оборванный созвон/Оборванный созвон.txt"), "utf8")).toBe(
        "Привет.",
      );
    });

    it("a key the service refuses fails the start with the service's status and text", async () => {
      await act(`localStorage.setItem("assemblyai_api_key", "wrong-key")`);
      // The window reads the key when it starts.
      await act(`location.reload()`);
      await waitFor(`!!(${panel})`, 60_000);
      await clickButton(host.cdp, panel, "Live Transcribe");
      await waitFor(`!!(${toastText("Ошибка запуска")})`);
      expect(await host.cdp.evaluate(toastText("Ошибка запуска"))).toContain(
        'Не удалось получить streaming-токен (401): {"error":"Invalid API key"}',
      );
      expect(host.stderr?.() ?? "").not.toContain("wrong-key");
    });
  },
);
