// The window inside the real desktop host `orvane`, under the test environment's Xvfb, driven
// over the host's DevTools endpoint with raw CDP (Qt WebEngine 6.4, Chromium 102).
// Usage: node --experimental-websocket desktopWindow.test.mjs ORVANE
import assert from "node:assert/strict";
import { Buffer } from "node:buffer";
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import process from "node:process";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startHost } from "../../host/tests/support/host.mjs";

const [orvane] = process.argv.slice(2);
const screenshotDir = process.env.ORVANE_SCREENSHOT_DIR ?? join(tmpdir(), "orvane-screenshots");

describe("window in the desktop host", () => {
  let host;
  let page;

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    host = await startHost(orvane);
    page = host.cdp;
    await page.waitFor(`document.querySelector("h1") !== null`, 30000);
  });
  after(async () => {
    await host?.stop();
  });

  test("shows the desktop header and the library column, and no download link", async () => {
    const facts = await page.evaluate(`(() => ({
      protocol: location.protocol,
      title: document.title,
      badge: [...document.querySelectorAll("span")].some((s) => s.textContent === "Локально"),
      instructions: document.querySelector('[aria-label="Инструкция по записи созвонов"]') !== null,
      download: document.body.textContent.includes("Скачать для Mac"),
      library: document.querySelector('[data-testid="library-column"]') !== null,
      spend: document.querySelector(".stats-display")?.textContent,
    }))()`);
    assert.deepEqual(facts, {
      protocol: "orvane:",
      title: "Просто транскрибируем аудио, даже сложные и длинные",
      badge: true,
      instructions: true,
      download: false,
      library: true,
      spend: "$0.000",
    });
  });

  test("asks for the data folder at first start, and Escape does not close the dialog", async () => {
    const dialog = `document.querySelector('[data-testid="data-folder-dialog"]')`;
    await page.waitFor(`${dialog}?.textContent.includes("Выберите папку для данных")`);
    await page.send("Input.dispatchKeyEvent", {
      type: "keyDown",
      key: "Escape",
      code: "Escape",
      windowsVirtualKeyCode: 27,
    });
    await page.send("Input.dispatchKeyEvent", {
      type: "keyUp",
      key: "Escape",
      code: "Escape",
      windowsVirtualKeyCode: 27,
    });
    await sleep(500);
    assert.equal(await page.evaluate(`${dialog} !== null`), true);
    assert.equal(
      await page.evaluate(`${dialog}.querySelector('button[aria-label="Close"]') === null`),
      true,
    );
  });

  test("looks right at both window sizes", async () => {
    mkdirSync(screenshotDir, { recursive: true });
    for (const [width, height] of [
      [1280, 800],
      [900, 700],
    ]) {
      await page.send("Emulation.setDeviceMetricsOverride", {
        width,
        height,
        deviceScaleFactor: 1,
        mobile: false,
      });
      await sleep(800);
      const shot = await page.send("Page.captureScreenshot", { format: "png" });
      writeFileSync(
        join(screenshotDir, `desktop-${width}x${height}.png`),
        Buffer.from(shot.data, "base64"),
      );
      const workAboveLibrary = await page.evaluate(`(() => {
        const work = document.querySelector('[data-testid="work-column"]').getBoundingClientRect();
        const library = document.querySelector('[data-testid="library-column"]').getBoundingClientRect();
        return work.bottom <= library.top;
      })()`);
      // Narrower than 62em the columns stack with the work column on top.
      assert.equal(workAboveLibrary, width < 992);
    }
  });
});
