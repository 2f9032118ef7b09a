// The recorder panel in a plain browser: the built UI served locally, Debian's Chromium with its
// fake microphone. Recording is the browser's own media capture, converted to 16 kHz mono WAV.
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import { serveFolder, type StaticServer } from "../test-support/staticServer";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const distDir = builtUiFolder;

let site: StaticServer;
let browser: Browser;
const pageErrors: string[] = [];

beforeAll(async () => {
  requireBuiltUi();
  site = await serveFolder(distDir);
  browser = await openBrowser();
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

const panel = (page: Page) => page.getByTestId("audio-recorder");
const status = (page: Page) => panel(page).getByTestId("recorder-status").textContent();
const shownTime = (page: Page) => panel(page).getByTestId("recorder-time").innerText();

/** The format fields of a WAV file and its length in seconds. */
function wavFormat(bytes: Buffer) {
  expect(bytes.toString("ascii", 0, 4)).toBe("RIFF");
  expect(bytes.toString("ascii", 8, 12)).toBe("WAVE");
  const channels = bytes.readUInt16LE(22);
  const rate = bytes.readUInt32LE(24);
  const bits = bytes.readUInt16LE(34);
  const dataBytes = bytes.length - 44;
  return { channels, rate, seconds: dataBytes / (rate * channels * (bits / 8)) };
}

describe("recorder in a browser", () => {
  it("lists the inputs, records 3 s with a pause in between, and makes a 16 kHz mono WAV the current file", async () => {
    const page = await browser.context.newPage();
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(`${site.url}/index.html`);

    const devices = panel(page).getByTestId("recorder-device");
    await devices.waitFor();
    await page.waitForFunction(
      () =>
        (document.querySelector("[data-testid=recorder-device]") as HTMLSelectElement).options
          .length > 1,
    );
    const options = await devices.locator("option").allInnerTexts();
    expect(options[0]).toBe("Системный микрофон");
    expect(options.length).toBeGreaterThan(1);
    // The preview's oscilloscope draws the input in purple.
    await page.waitForFunction(() => {
      const canvas = document.querySelector("[data-testid=recorder-levels]") as HTMLCanvasElement;
      const pixels = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 2]! > 200) return true;
      return false;
    });

    await panel(page).getByRole("button", { name: "Записать" }).click();
    await page.waitForFunction(
      () => document.querySelector("[data-testid=recorder-time]")?.textContent === "0:02",
    );
    expect(await status(page)).toBe("REC");
    expect(await devices.isDisabled()).toBe(true);

    await panel(page).getByRole("button", { name: "Pause" }).click();
    expect(await status(page)).toBe("Пауза");
    const pausedAt = await shownTime(page);
    await page.waitForTimeout(1500);
    expect(await shownTime(page)).toBe(pausedAt);
    await panel(page).getByRole("button", { name: "Resume" }).click();
    await page.waitForFunction(
      () => document.querySelector("[data-testid=recorder-time]")?.textContent === "0:03",
    );
    await panel(page).getByRole("button", { name: "Стоп" }).click();
    expect(await status(page)).toBe("Ready");

    const card = page.getByTestId("current-file");
    await card.waitFor({ timeout: 30_000 });
    expect(await card.innerText()).toMatch(/\d\d\.\d\d\.\d{4}T\d\d:\d\d\.wav/);
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      card.getByRole("button", { name: "Скачать" }).click(),
    ]);
    const format = wavFormat(await readFile((await download.path())!));
    expect(format.channels).toBe(1);
    expect(format.rate).toBe(16_000);
    // Three counted seconds: the one-second timer runs on through the pause, and the recorder
    // starts delivering audio a little after the click that starts the count, so the audio may be
    // well over a second shorter (1.86 s seen on an idle machine, 0.84–0.96 s beside other tests)
    // or up to a second longer.
    expect(format.seconds).toBeGreaterThan(0.5);
    expect(format.seconds).toBeLessThan(6);
    await page.close();
    expect(pageErrors).toEqual([]);
  });
});
