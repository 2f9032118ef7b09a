// The transcription flow in a plain browser: the built UI served locally, Debian's Chromium,
// the local fake of the transcription service.
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import {
  startFakeTranscriptionService,
  type FakeTranscriptionService,
} from "../test-support/fakeTranscriptionService";
import { serveFolder, type StaticServer } from "../test-support/staticServer";
import { wavBytes } from "../test-support/wavFile";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const distDir = builtUiFolder;

let site: StaticServer;
let service: FakeTranscriptionService;
let browser: Browser;
let page: Page | undefined;
let pageErrors: string[] = [];

beforeAll(async () => {
  requireBuiltUi();
  service = await startFakeTranscriptionService({ queuedReads: 1, processingReads: 1 });
  site = await serveFolder(distDir, () => ({ transcriptionRestUrl: service.url }));
  browser = await openBrowser();
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: site.url,
  });
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
  await service?.close();
});
afterEach(async () => {
  await page?.close();
  page = undefined;
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

async function openWindow(): Promise<Page> {
  page = await browser.context.newPage();
  await page.addInitScript((key: string) => {
    localStorage.clear();
    localStorage.setItem("assemblyai_api_key", key);
  }, service.apiKey);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(`${site.url}/index.html`);
  await page.getByText("Перетащите или нажмите").waitFor();
  return page;
}

const toast = (page: Page, title: string) =>
  page.locator('[role="status"]').filter({ hasText: title }).first();

const choose = (page: Page, name: string, mimeType: string, buffer: Buffer) =>
  page.locator('.drop-zone input[type="file"]').setInputFiles({ name, mimeType, buffer });

describe("transcription in a browser", () => {
  it("refuses a file that is not audio", async () => {
    const page = await openWindow();
    await choose(page, "notes.txt", "text/plain", Buffer.from("не аудио"));
    await toast(page, "Неверный тип файла").waitFor();
    expect(await page.getByTestId("current-file").count()).toBe(0);
  });

  it("estimates an upload of 600 s, transcribes it with progress, then copies and downloads the text", async () => {
    const page = await openWindow();
    const audio = wavBytes(600);
    await choose(page, "Созвон.wav", "audio/wav", audio);
    await toast(page, "Файл выбран").waitFor();
    expect(await toast(page, "Файл выбран").innerText()).toContain("Созвон.wav (9.16 МБ)");
    const card = page.getByTestId("current-file");
    await card.getByTestId("file-duration").waitFor();
    expect(await card.getByTestId("file-duration").innerText()).toBe("10:00");
    expect(await card.getByTestId("file-cost").innerText()).toBe("~$0.028");
    expect(await card.innerText()).toContain("9.2 MB");
    expect(await card.getByRole("button", { name: "В Drive" }).count()).toBe(0);

    await page.getByRole("button", { name: "Транскрибировать" }).click();
    const progress = page.getByTestId("progress-text");
    await page.waitForFunction(() =>
      /\(0:0[1-9] \/ ~5:00\)$/.test(
        document.querySelector('[data-testid="progress-text"]')?.textContent ?? "",
      ),
    );
    expect(await progress.innerText()).toMatch(
      /^(Загрузка аудио файла|В очереди на транскрибацию|Транскрибация аудио)\.\.\. \(0:0\d \/ ~5:00\)$/,
    );
    expect(await page.getByTestId("progress-percent").innerText()).toMatch(/^[0-3]%$/);
    expect(
      await page
        .getByRole("button", { name: /Транскрибировать|Загрузка|В очереди|Транскрибация/ })
        .isDisabled(),
    ).toBe(true);
    expect(await page.locator('.drop-zone input[type="file"]').isDisabled()).toBe(true);

    const result = page.getByTestId("result-card");
    await result.waitFor({ timeout: 30_000 });
    const text =
      "[00:00] Speaker A:\nДобрый день, начнём созвон.\n\n[00:07] Speaker B:\nДа, я вас хорошо слышу.";
    expect(await page.getByTestId("result-text").inputValue()).toBe(text);
    expect(await page.getByTestId("result-language").innerText()).toBe("RU");
    expect(await page.getByTestId("result-counts").innerText()).toBe(
      `15 слов • ${text.length} символов`,
    );
    expect(await toast(page, "Транскрибация завершена!").innerText()).toContain(
      "С определением спикеров • Язык: RU",
    );
    expect(await result.getByRole("button", { name: "Сохранить в GDrive" }).count()).toBe(0);
    expect(service.uploads.at(-1)!.bytes.equals(audio)).toBe(true);
    // The estimate's price is the spend now.
    const spend = Number(
      await page.evaluate(() => localStorage.getItem("assemblyai_credits_used")),
    );
    expect(spend).toBeCloseTo((600 * 0.17) / 3600, 8);
    expect(await page.getByTestId("transcription-progress").count()).toBe(0);

    await result.getByRole("button", { name: "Копировать" }).click();
    await toast(page, "Скопировано в буфер обмена!").waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(text);

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      result.getByRole("button", { name: "TXT" }).click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/^транскрибация-\d{13}\.txt$/);
    expect(await readFile((await download.path())!, "utf8")).toBe(text);
    await toast(page, "Скачано!").waitFor();

    const [audioDownload] = await Promise.all([
      page.waitForEvent("download"),
      card.getByRole("button", { name: "Скачать" }).click(),
    ]);
    expect(audioDownload.suggestedFilename()).toBe("Созвон.wav");
    await toast(page, "Скачивание началось").waitFor();
  });

  it("shows the service's failure and keeps the file for another try", async () => {
    const failing = await startFakeTranscriptionService({
      apiKey: service.apiKey,
      processingReads: 0,
      outcome: () => ({ status: "error", error: "File does not appear to contain audio." }),
    });
    const failingSite = await serveFolder(distDir, () => ({ transcriptionRestUrl: failing.url }));
    try {
      page = await browser.context.newPage();
      page.on("pageerror", (error) => pageErrors.push(error.message));
      await page.addInitScript(
        (key: string) => localStorage.setItem("assemblyai_api_key", key),
        service.apiKey,
      );
      await page.goto(`${failingSite.url}/index.html`);
      await choose(page, "call.m4a", "", wavBytes(1));
      await page.getByRole("button", { name: "Транскрибировать" }).click();
      await toast(page, "Ошибка транскрибации").waitFor();
      expect(await toast(page, "Ошибка транскрибации").innerText()).toContain(
        "Transcription failed: File does not appear to contain audio.",
      );
      expect(await page.getByTestId("result-card").count()).toBe(0);
      expect(await page.getByTestId("current-file").innerText()).toContain("call.m4a");
      expect(await page.getByRole("button", { name: "Транскрибировать" }).isEnabled()).toBe(true);
      expect(await page.evaluate(() => localStorage.getItem("assemblyai_credits_used"))).toBeNull();
    } finally {
      await failingSite.close();
      await failing.close();
    }
  });
});
