// The window inside the real desktop host `orvane`, under the test environment's Xvfb, driven
// over the host's DevTools endpoint with raw CDP (Qt WebEngine 6.4, Chromium 102).
// The folder dialog is the host's real one, answered with key presses (xdotool).
// Usage: node --experimental-websocket desktopWindow.test.mjs ORVANE
import assert from "node:assert/strict";
import { Buffer } from "node:buffer";
import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import process from "node:process";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { startHost } from "../../host/tests/support/host.mjs";

const [orvane] = process.argv.slice(2);
const screenshotDir = process.env.ORVANE_SCREENSHOT_DIR ?? join(tmpdir(), "orvane-screenshots");
const run = promisify(execFile);
const FOLDER_DIALOG_TITLE = "Выберите папку для данных Orvane";
const DIALOG = `document.querySelector('[data-testid="data-folder-dialog"]')`;

/** Answers the host's folder dialog: Escape, or a typed path and Return. */
async function answerFolderDialog(path) {
  const { stdout } = await run(
    "xdotool",
    ["search", "--sync", "--onlyvisible", "--name", FOLDER_DIALOG_TITLE],
    { timeout: 15000 },
  );
  const window = stdout.trim().split("\n")[0];
  await run("xdotool", ["windowfocus", "--sync", window]);
  if (path === null) {
    await run("xdotool", ["key", "Escape"]);
    return;
  }
  await run("xdotool", ["key", "ctrl+a"]);
  await run("xdotool", ["type", "--delay", "20", path]);
  await run("xdotool", ["key", "Return"]);
}

/** Clicks the page's button whose text is `text` (inside `scope` when given). */
function clickButton(page, text, scope = "document") {
  return page.evaluate(`(() => {
    const button = [...${scope}.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(text)});
    if (!button) throw new Error("no button " + ${JSON.stringify(text)});
    button.click();
    return true;
  })()`);
}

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
      spend: document.querySelector("header .stats-display")?.textContent,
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

  test("the recorder's typed calls reach the host's device, tray and recording commands", async () => {
    const answers = await page.evaluate(`(async () => {
      const recorder = window.__orvane.recorder;
      const devices = await recorder.getAllInputDevices();
      return {
        microphone: devices.find((device) => device.name === "Built-in Microphone"),
        inUse: typeof (await recorder.isMicrophoneInUse()),
        defaultName: await recorder.getInputDeviceName(),
        tray: await recorder.updateTrayIcon(false).then(() => "shown"),
        stopWhileIdle: await recorder.stopNativeRecording().then(() => "stopped"),
      };
    })()`);
    assert.deepEqual(answers, {
      microphone: {
        id: answers.microphone?.id,
        name: "Built-in Microphone",
        is_running: false,
        channel_count: 1,
      },
      inUse: "boolean",
      defaultName: "Built-in Microphone",
      tray: "shown",
      stopWhileIdle: "stopped",
    });
  });

  test("asks for the data folder at first start, and Escape does not close the dialog", async () => {
    const dialog = DIALOG;
    await page.waitFor(`${dialog}?.textContent.includes("Выберите папку для данных")`);
    await page.waitFor(
      `document.querySelector('[data-testid="library-column"]').textContent.includes("Нет сохраненных записей")`,
    );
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
  test("cancelling the folder choice shows the warning and keeps the dialog", async () => {
    await page.send("Emulation.clearDeviceMetricsOverride");
    await clickButton(page, "Выбрать папку", DIALOG);
    await answerFolderDialog(null);
    await page.waitFor(
      `${DIALOG}?.textContent.includes("Папка не выбрана — без неё приложение не работает.")`,
    );
  });

  test("choosing a folder writes config.json and closes the dialog without a reload", async () => {
    const home = await page.evaluate("window.__orvane.path.homeDir()");
    const configFile = join(
      await page.evaluate("window.__orvane.path.appConfigDir()"),
      "config.json",
    );
    const folder = join(home, "Calls");
    // A recording already in the folder shows in the list once the folder is chosen.
    mkdirSync(join(folder, "26.05.2026T13:34"), { recursive: true });
    writeFileSync(join(folder, "26.05.2026T13:34", "audio.m4a"), Buffer.alloc(64));
    await page.evaluate("window.__sameDocument = true");
    await clickButton(page, "Выбрать папку", DIALOG);
    await answerFolderDialog(folder);
    await page.waitFor(`${DIALOG} === null`);
    await page.waitFor(
      `document.querySelector('[data-testid="library-column"]').textContent.includes("26.05.2026 13:34")`,
    );
    assert.equal(await page.evaluate("window.__sameDocument === true"), true);
    assert.equal(readFileSync(configFile, "utf8"), JSON.stringify({ dataRoot: folder }, null, 2));
  });

  test("the data-folder line: the folder in use changes nothing, a new one is stored and reloads", async () => {
    const home = await page.evaluate("window.__orvane.path.homeDir()");
    const configFile = join(
      await page.evaluate("window.__orvane.path.appConfigDir()"),
      "config.json",
    );
    const folder = join(home, "Calls");
    const line = `document.querySelector('[data-testid="data-folder-line"]')`;
    // The line sits in the settings line, shown once a key is stored.
    await page.evaluate(
      `localStorage.setItem("assemblyai_api_key", "desktop-test-key-1234"); location.reload(); true`,
    );
    await page.waitFor(`${line}?.textContent.includes(${JSON.stringify(folder)})`, 20000);
    await page.evaluate("window.__sameDocument = true");
    const written = statSync(configFile).mtimeMs;

    await clickButton(page, "Сменить", line);
    await answerFolderDialog(folder);
    await sleep(1000);
    assert.equal(await page.evaluate("window.__sameDocument === true"), true);
    assert.equal(statSync(configFile).mtimeMs, written);

    const next = join(home, "Shared");
    mkdirSync(next, { recursive: true });
    await clickButton(page, "Сменить", line);
    await answerFolderDialog(next);
    await page.waitFor(
      `window.__sameDocument === undefined && ${line}?.textContent.includes(${JSON.stringify(next)})`,
      20000,
    );
    assert.equal(readFileSync(configFile, "utf8"), JSON.stringify({ dataRoot: next }, null, 2));

    await page.send("Emulation.setDeviceMetricsOverride", {
      width: 1280,
      height: 800,
      deviceScaleFactor: 1,
      mobile: false,
    });
    await sleep(800);
    const shot = await page.send("Page.captureScreenshot", { format: "png" });
    writeFileSync(
      join(screenshotDir, "desktop-settings-1280x800.png"),
      Buffer.from(shot.data, "base64"),
    );
  });
});
