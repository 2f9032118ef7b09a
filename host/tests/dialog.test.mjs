// End-to-end test of the open dialog: the real `orvane` under the test environment's Xvfb, the
// dialog asked for through window.__orvane and answered with real key presses (xdotool).
// Usage: node --experimental-websocket dialog.test.mjs ORVANE
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { startHost } from "./support/host.mjs";

const [orvane] = process.argv.slice(2);
const run = promisify(execFile);
const TITLE = "Выберите папку данных";

async function dialogWindow() {
  const { stdout } = await run("xdotool", ["search", "--sync", "--onlyvisible", "--name", TITLE], {
    timeout: 10000,
  });
  return stdout.trim().split("\n")[0];
}

async function keys(window, ...args) {
  await run("xdotool", ["windowfocus", "--sync", window]);
  await run("xdotool", args);
}

describe("open dialog", () => {
  let host;
  let page;
  let home;

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    host = await startHost(orvane);
    page = host.cdp;
    await page.send("Runtime.enable");
    await page.waitFor("window.__orvane !== undefined && window.__orvane.dialog !== undefined");
    home = await page.evaluate("window.__orvane.path.homeDir()");
  });

  after(async () => {
    await host?.stop();
  });

  const ask = () =>
    page.evaluate(`window.__dialogAnswer = window.__orvane.dialog
      .open({ directory: true, multiple: false, title: ${JSON.stringify(TITLE)} })
      .then((value) => ({ value }), (error) => ({ error: error.message })); true`);

  test("cancelled: null", async () => {
    await ask();
    const window = await dialogWindow();
    await keys(window, "key", "Escape");
    assert.deepEqual(await page.evaluate("window.__dialogAnswer"), { value: null });
  });

  test("a folder chosen by typing its path: its absolute path", async () => {
    // Typed with xdotool, which cannot type Cyrillic into this display's keyboard map.
    const chosen = join(home, "Library/CloudStorage/Drive/Calls");
    mkdirSync(chosen, { recursive: true });
    await ask();
    const window = await dialogWindow();
    await keys(window, "key", "ctrl+a");
    await keys(window, "type", "--delay", "20", chosen);
    await keys(window, "key", "Return");
    assert.deepEqual(await page.evaluate("window.__dialogAnswer"), { value: chosen });
  });
});
