// The window in a plain browser: the built UI served locally, Debian's Chromium.
import { mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import {
  startFakeTranscriptionService,
  type FakeTranscriptionService,
} from "../test-support/fakeTranscriptionService";
import { serveFolder, type StaticServer } from "../test-support/staticServer";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const distDir = builtUiFolder;
const screenshotDir = process.env.ORVANE_SCREENSHOT_DIR ?? join(tmpdir(), "orvane-screenshots");

let site: StaticServer;
let service: FakeTranscriptionService;
let browser: Browser;
let page: Page | undefined;
let pageErrors: string[];

beforeAll(async () => {
  requireBuiltUi();
  service = await startFakeTranscriptionService();
  site = await serveFolder(distDir, (origin) => ({
    transcriptionRestUrl: service.url,
    makerServerUrl: `${origin}/maker`,
  }));
  await mkdir(screenshotDir, { recursive: true });
  browser = await openBrowser();
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
  await service?.close();
});
beforeEach(() => {
  pageErrors = [];
});
afterEach(async () => {
  await page?.close();
  page = undefined;
  expect(pageErrors).toEqual([]);
});

/**
 * Opens the window in a new tab whose first load starts from a local storage holding only
 * `storage` (later reloads keep what the window stored).
 */
async function openWindow(
  storage: Record<string, string> = {},
  viewport = { width: 1280, height: 800 },
): Promise<Page> {
  page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  await page.addInitScript((items: Record<string, string>) => {
    if (sessionStorage.getItem("seeded")) return;
    sessionStorage.setItem("seeded", "1");
    localStorage.clear();
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, storage);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(`${site.url}/index.html`);
  await page.getByText("Просто транскрибируем аудио", { exact: true }).waitFor();
  return page;
}

const stored = (page: Page, key: string) =>
  page.evaluate((name) => localStorage.getItem(name), key);

describe("window in a browser", () => {
  it("has the page's language, title, theme colour and icon, and no desktop parts", async () => {
    const page = await openWindow();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("ru");
    expect(await page.title()).toBe("Просто транскрибируем аудио, даже сложные и длинные");
    expect(await page.locator('meta[name="theme-color"]').getAttribute("content")).toBe("#09090b");
    const icon = page.locator('link[rel="icon"]');
    expect(await icon.getAttribute("type")).toBe("image/svg+xml");
    const iconUrl = await icon.evaluate((link: HTMLLinkElement) => link.href);
    expect((await page.request.get(iconUrl)).headers()["content-type"]).toBe("image/svg+xml");

    await expect.poll(() => page.getByTestId("work-column").count()).toBe(1);
    expect(await page.getByTestId("library-column").count()).toBe(0);
    expect(await page.getByText("Локально").count()).toBe(0);
    expect(await page.getByLabel("Инструкция по записи созвонов").count()).toBe(0);
    expect(await page.getByText("Авто-запись созвонов").count()).toBe(0);
    expect(await page.locator("header .stats-display").textContent()).toBe("$0.000");

    const download = page.getByRole("link", { name: /Скачать для Mac/ });
    expect(await download.textContent()).toBe("Скачать для Mac(M-серия)");
    expect(await download.getAttribute("href")).toBe(`${site.url}/maker/dist/latest.dmg`);
    await download.hover();
    await page.getByText("Только для Mac с Apple Silicon (M1/M2/M3/M4), macOS 15+").waitFor();

    const footer = page.locator("footer");
    expect(await footer.getByRole("link", { name: "Kelmor" }).getAttribute("target")).toBe(
      "_blank",
    );
    expect(await footer.textContent()).toMatch(/Kelmor\d\d\.\d\d\.\d{4}, \d\d:\d\d • \S{7}$/);

    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(
      "rgb(9, 9, 11)",
    );
    expect(await page.locator("h1").evaluate((h1) => getComputedStyle(h1).fontFamily)).toContain(
      "DM Sans",
    );
  });

  it("stores an entered key trimmed, shows its last four characters, and keeps it while a new one is typed", async () => {
    const page = await openWindow();
    const banner = page.getByTestId("api-key-banner");
    await banner.getByText("Требуется API ключ AssemblyAI.").waitFor();
    expect(await page.getByText("Модель:").count()).toBe(0);

    await banner.getByText("Ввести ключ").click();
    const input = banner.getByPlaceholder("Вставьте API ключ AssemblyAI");
    expect(await input.getAttribute("type")).toBe("password");
    await banner.getByRole("button", { name: "Сохранить" }).click();
    expect(await stored(page, "assemblyai_api_key")).toBeNull();
    await input.fill("   ");
    await banner.getByRole("button", { name: "Сохранить" }).click();
    expect(await stored(page, "assemblyai_api_key")).toBeNull();

    const key = "0123456789abcdef0123456789abWXYZ";
    await input.fill(`  ${key} \t`);
    await banner.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("API ключ сохранён").waitFor();
    expect(await stored(page, "assemblyai_api_key")).toBe(key);
    const line = page.getByTestId("settings-line");
    expect(await line.getByText(/^API ключ:/).textContent()).toBe("API ключ: ****WXYZ (сменить)");
    expect(await page.getByTestId("api-key-banner").count()).toBe(0);
    expect(await line.getByTestId("data-folder-line").count()).toBe(0);

    const models = line.getByLabel("Модель:");
    expect(await models.locator("option").allTextContents()).toEqual([
      "Universal-2 (99 языков, дешевле) — $0.15/ч",
      "Universal-3 Pro (выше точность, EN/ES/DE/FR/IT/PT; другие языки — Universal-2) — $0.21/ч",
    ]);
    expect(await models.inputValue()).toBe("universal-2");
    await models.selectOption("universal-3-pro");
    expect(await stored(page, "assemblyai_model")).toBe("universal-3-pro");

    // Changing the key: the stored key stays until another is saved, and the line stays.
    await line.getByText("(сменить)").click();
    const entry = line.getByTestId("api-key-entry");
    await entry.getByPlaceholder("Вставьте API ключ AssemblyAI").fill("typed-but-cancelled");
    expect(await stored(page, "assemblyai_api_key")).toBe(key);
    expect(await line.getByLabel("Модель:").inputValue()).toBe("universal-3-pro");
    await entry.getByRole("button", { name: "Отмена" }).click();
    expect(await line.getByText(/^API ключ:/).textContent()).toBe("API ключ: ****WXYZ (сменить)");
    expect(await stored(page, "assemblyai_api_key")).toBe(key);

    await line.getByText("(сменить)").click();
    await entry.getByPlaceholder("Вставьте API ключ AssemblyAI").fill("another-key-9876");
    await entry.getByRole("button", { name: "Сохранить" }).click();
    await line.getByText("API ключ: ****9876 (сменить)").waitFor();
    expect(await stored(page, "assemblyai_api_key")).toBe("another-key-9876");

    await page.reload();
    await page.getByTestId("settings-line").getByText("API ключ: ****9876 (сменить)").waitFor();
  });

  it("walks the spend notices of a spend past every threshold, each once", async () => {
    const page = await openWindow({ assemblyai_credits_used: "16.2" });
    const notice = page.getByTestId("spend-notice");
    expect(await page.locator("header .stats-display").textContent()).toBe("$16.200");
    for (const threshold of [5, 10, 15]) {
      await notice.getByText(`Потрачено более $${threshold}`, { exact: true }).waitFor();
      expect(await notice.getByText(/^Текущие расходы:/).textContent()).toBe(
        "Текущие расходы: $16.200",
      );
      await notice.getByRole("button", { name: "Понятно" }).click();
    }
    await notice.waitFor({ state: "detached" });
    expect(JSON.parse((await stored(page, "assemblyai_shown_notifications"))!)).toEqual([
      5, 10, 15,
    ]);
    await page.reload();
    await page.locator("header .stats-display").getByText("$16.200").waitFor();
    expect(await page.getByTestId("spend-notice").count()).toBe(0);
  });

  it("starts with damaged stored spend values", async () => {
    const page = await openWindow({
      assemblyai_credits_used: "много",
      assemblyai_shown_notifications: "[5,",
      assemblyai_model: "nano",
    });
    expect(await page.locator("header .stats-display").textContent()).toBe("$0.000");
    expect(await page.getByTestId("spend-notice").count()).toBe(0);
  });

  it.each([
    [1280, 800],
    [900, 700],
  ])("looks right at %i×%i", async (width, height) => {
    const page = await openWindow(
      { assemblyai_credits_used: "5.5", assemblyai_api_key: "abcdefgh1234" },
      { width, height },
    );
    await page.getByTestId("spend-notice").waitFor();
    await page.waitForTimeout(700); // let the fade-in finish
    await page.screenshot({ path: join(screenshotDir, `browser-${width}x${height}.png`) });
    await page.evaluate(() => localStorage.removeItem("assemblyai_api_key"));
    await page.reload();
    await page.getByText("Ввести ключ").click();
    await page.waitForTimeout(700);
    await page.screenshot({ path: join(screenshotDir, `browser-no-key-${width}x${height}.png`) });
  });
});
