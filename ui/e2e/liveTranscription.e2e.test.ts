// Live transcription in a plain browser: the built UI served locally with its token path relayed
// to the local fake of the streaming service, Debian's Chromium with its fake microphone.
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import {
  startFakeStreamingService,
  type FakeStreamingService,
} from "../test-support/fakeStreamingService";
import { serveFolder, type StaticServer } from "../test-support/staticServer";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const distDir = builtUiFolder;

let site: StaticServer;
let streaming: FakeStreamingService;
let browser: Browser;
let page: Page | undefined;
let pageErrors: string[] = [];

beforeAll(async () => {
  requireBuiltUi();
  streaming = await startFakeStreamingService({
    script: [
      { afterSeconds: 0.2, transcript: "прив", endOfTurn: false },
      { afterSeconds: 0.5, transcript: "привет", formatted: "Привет.", endOfTurn: true },
      { afterSeconds: 0.8, transcript: "как", endOfTurn: false },
      { afterSeconds: 1.1, transcript: "как дела", formatted: "Как дела?", endOfTurn: true },
      // The last phrase: the service ends it only when the session is terminated.
      { afterSeconds: 1.4, transcript: "и ещё", formatted: "И ещё.", endOfTurn: false },
    ],
    terminationDelayMs: 1500,
  });
  site = await serveFolder(
    distDir,
    () => ({ transcriptionStreamingUrl: streaming.socketUrl }),
    streaming.url,
  );
  browser = await openBrowser();
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
  await streaming?.close();
});
afterEach(async () => {
  await page?.close();
  page = undefined;
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

async function openWindow(apiKey: string): Promise<Page> {
  page = await browser.context.newPage();
  await page.addInitScript((key: string) => {
    localStorage.clear();
    localStorage.setItem("assemblyai_api_key", key);
  }, apiKey);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(`${site.url}/index.html`);
  await page.getByRole("button", { name: "Live Transcribe" }).waitFor();
  return page;
}

const toast = (page: Page, title: string) =>
  page.locator('[role="status"]').filter({ hasText: title }).first();

describe("live transcription in a browser", () => {
  it("shows each finished phrase once, formatted, and the phrase in progress; on stop waits for the service to finish it and hands over the whole text with its audio", async () => {
    const page = await openWindow(streaming.apiKey);
    const panel = page.getByTestId("live-panel");
    await panel.getByRole("button", { name: "Live Transcribe" }).click();
    await panel.getByTestId("live-mark").waitFor();
    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="live-transcript"]')?.textContent ===
          "Привет. Как дела?" &&
        document.querySelector('[data-testid="live-partial"]')?.textContent === "и ещё",
      null,
      { timeout: 30_000 },
    );
    await panel.getByRole("button", { name: "Остановить Live" }).click();
    await panel.getByRole("button", { name: "Завершение..." }).waitFor();
    await panel.getByRole("button", { name: "Live Transcribe" }).waitFor();
    expect(await panel.getByTestId("live-partial").count()).toBe(0);
    expect(await panel.getByTestId("live-transcript").innerText()).toBe("Привет. Как дела? И ещё.");

    await page.getByTestId("result-card").waitFor();
    expect(await page.getByTestId("result-text").inputValue()).toBe("Привет. Как дела? И ещё.");
    const card = page.getByTestId("current-file");
    expect(await card.innerText()).toContain("audio.wav");
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      card.getByRole("button", { name: "Скачать" }).click(),
    ]);
    const wav = await readFile((await download.path())!);
    expect(wav.toString("ascii", 0, 4)).toBe("RIFF");
    expect(wav.readUInt16LE(22)).toBe(1);
    expect(wav.readUInt32LE(24)).toBe(16000);
    // At least the 1.4 s of audio that the service heard.
    expect(wav.readUInt32LE(40)).toBeGreaterThan(1.4 * 16000 * 2);

    expect(streaming.tokenRequests.at(-1)).toEqual({
      authorization: streaming.apiKey,
      query: "?expires_in_seconds=60",
    });
    const session = streaming.sessions.at(-1)!;
    expect(session.query).toMatch(
      /^token=[^&]+&speech_model=whisper-rt&sample_rate=16000&encoding=pcm_s16le&format_turns=true$/,
    );
    expect(session.query).not.toContain(streaming.apiKey);
    expect(new Set(session.chunks.map((chunk) => chunk.bytes))).toEqual(new Set([3200]));
    expect(session.terminated).toBe(true);
    expect(session.closeCode).toBe(1000);
  });

  it("a refused key fails the start with the token request's status and text", async () => {
    const page = await openWindow("wrong-key");
    await page.getByRole("button", { name: "Live Transcribe" }).click();
    await toast(page, "Ошибка запуска").waitFor();
    expect(await toast(page, "Ошибка запуска").innerText()).toContain(
      'Не удалось получить streaming-токен (401): {"error":"Invalid API key"}',
    );
    await page.getByRole("button", { name: "Live Transcribe" }).waitFor();
    expect(streaming.sessions.every((session) => session.terminated)).toBe(true);
  });
});
