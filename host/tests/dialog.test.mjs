// End-to-end test of the open dialog: the real `orvane` under the test environment's Xvfb, the
// dialog asked for through window.__orvane and answered with real key presses (xdotool).
// Usage: node --experimental-websocket dialog.test.mjs ORVANE
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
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
    home = mkdtempSync(join(tmpdir(), "orvane-dialog-test-"));
    host = await startHost(orvane, {}, { home });
    page = host.cdp;
    await page.send("Runtime.enable");
    await page.waitFor("window.__orvane !== undefined && window.__orvane.dialog !== undefined");
  });

  after(async () => {
    await host?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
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

  test("a folder outside home chosen in the dialog joins the scope, also after a restart", async () => {
    const outside = mkdtempSync(join(tmpdir(), "orvane-external-drive-"));
    const named = mkdtempSync(join(tmpdir(), "orvane-named-only-"));
    const call = (expression) =>
      page.evaluate(`(async () => {
        try { return { value: await (${expression}) }; }
        catch (error) { return { error: error instanceof Error ? error.message : String(error) }; }
      })()`);
    const fs = "window.__orvane.fs";
    try {
      assert.deepEqual(await call(`${fs}.readDir(${JSON.stringify(outside)})`), { error: `forbidden path: ${outside}` });
      await ask();
      const window = await dialogWindow();
      await keys(window, "key", "ctrl+a");
      await keys(window, "type", "--delay", "20", outside);
      await keys(window, "key", "Return");
      assert.deepEqual(await page.evaluate("window.__dialogAnswer"), { value: outside });

      const library = join(outside, "Данные");
      assert.deepEqual(await call(`${fs}.mkdir(${JSON.stringify(library)}, { recursive: true })`), {});
      assert.deepEqual(await call(`${fs}.writeTextFile(${JSON.stringify(join(library, "speakers.json"))}, "[]")`), {});
      assert.equal(readFileSync(join(library, "speakers.json"), "utf8"), "[]");
      // A folder the page names without the dialog stays out, and so does the host's record.
      assert.deepEqual(await call(`${fs}.writeTextFile(${JSON.stringify(join(named, "x.txt"))}, "x")`), {
        error: `forbidden path: ${join(named, "x.txt")}`,
      });
      const record = join(home, ".config/app.orvane.desktop/granted-folders.json");
      assert.ok(existsSync(record));
      for (const expression of [
        `${fs}.writeTextFile(${JSON.stringify(record)}, ${JSON.stringify(JSON.stringify([{ path: named, real: named }]))})`,
        `${fs}.remove(${JSON.stringify(record)})`,
        `${fs}.rename(${JSON.stringify(join(home, ".config"))}, ${JSON.stringify(join(home, "moved"))})`,
      ]) {
        assert.match((await call(expression)).error ?? "", /^forbidden path: /, expression);
      }

      // After a restart the grant is still there.
      await host.stop();
      host = await startHost(orvane, {}, { home });
      page = host.cdp;
      await page.waitFor("window.__orvane !== undefined && window.__orvane.fs !== undefined");
      assert.deepEqual(await call(`${fs}.readTextFile(${JSON.stringify(join(library, "speakers.json"))})`), { value: "[]" });
      assert.match((await call(`${fs}.readDir(${JSON.stringify(named)})`)).error ?? "", /^forbidden path: /);
    } finally {
      rmSync(outside, { recursive: true, force: true });
      rmSync(named, { recursive: true, force: true });
    }
  });
});
