// End-to-end tests of the host against what would have ended or exhausted it: the page's render
// process killed, files too large for the page, a download folder configured or linked outside
// home. Usage: node --experimental-websocket resilience.test.mjs ORVANE
import assert from "node:assert/strict";
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { CdpSession, waitForPageSocket } from "./support/cdp.mjs";
import { startHost } from "./support/host.mjs";
import { waitFor } from "./support/processes.mjs";

const [orvane] = process.argv.slice(2);

// The host's render processes: its descendants started as the engine's renderer.
function renderersOf(pid) {
  const children = (parent) => {
    try {
      return readFileSync(`/proc/${parent}/task/${parent}/children`, "utf8")
        .trim()
        .split(/\s+/)
        .filter(Boolean)
        .map(Number);
    } catch {
      return [];
    }
  };
  const all = [];
  const pending = [pid];
  while (pending.length > 0) {
    for (const child of children(pending.pop())) {
      all.push(child);
      pending.push(child);
    }
  }
  return all.filter((child) => {
    try {
      return readFileSync(`/proc/${child}/cmdline`, "utf8").includes(
        "--type=renderer",
      );
    } catch {
      return false;
    }
  });
}

describe("the host under hostile conditions", () => {
  let host;
  let page;
  let outside;

  const call = (expression) =>
    page.evaluate(`(async () => {
      try { return { value: await (${expression}) }; }
      catch (error) { return { error: error instanceof Error ? error.message : String(error) }; }
    })()`);
  const ready = () =>
    page.waitFor(
      "window.__orvane !== undefined && window.__orvane.fs !== undefined",
      30000,
    );

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    outside = mkdtempSync(join(tmpdir(), "orvane-outside-"));
    host = await startHost(orvane);
    page = host.cdp;
    await page.send("Runtime.enable");
    await ready();
  });

  after(async () => {
    await host?.stop();
    rmSync(outside, { recursive: true, force: true });
  });

  test("downloads land in the home folder whatever the user-dirs entry or ~/Downloads say", async () => {
    const userDirs = join(host.home, ".config/user-dirs.dirs");
    mkdirSync(join(host.home, ".config"), { recursive: true });
    const save = async (fileName) =>
      (
        await call(
          `window.__orvane.invoke("downloads_save_text", { fileName: ${JSON.stringify(fileName)}, text: "x" })`,
        )
      ).value;

    writeFileSync(userDirs, `XDG_DOWNLOAD_DIR="${outside}"\n`);
    assert.equal(await save("one.txt"), join(host.home, "Downloads/one.txt"));

    rmSync(join(host.home, "Downloads"), { recursive: true });
    symlinkSync(outside, join(host.home, "Downloads"));
    assert.equal(await save("two.txt"), join(host.home, "two.txt"));

    writeFileSync(userDirs, `XDG_DOWNLOAD_DIR="$HOME/Документы"\n`);
    assert.equal(
      await save("three.txt"),
      join(host.home, "Документы/three.txt"),
    );
    assert.deepEqual(readdirSync(outside), []);
  });

  test("a text file too large for the page is refused with a clear error, the window goes on", async () => {
    const big = join(host.home, "speakers.json");
    writeFileSync(big, Buffer.alloc(100 * 1024 * 1024, 0x20));
    const answer = await call(
      `window.__orvane.fs.readTextFile(${JSON.stringify(big)})`,
    );
    assert.match(
      answer.error,
      /^Текстовый файл слишком большой: .*speakers\.json \(100\.0 МБ, допустимо не больше 16 МБ\)$/,
    );
    rmSync(big);
    assert.deepEqual(await call("Promise.resolve(1 + 1)"), { value: 2 });
  });

  test("a killed render process is replaced: the window loads again and says so", async () => {
    const [renderer] = renderersOf(host.child.pid);
    assert.ok(renderer, "the host's renderer");
    process.kill(renderer, "SIGKILL");
    page.close();
    // The window's page comes back under the same DevTools endpoint.
    await waitFor(
      "a new render process",
      () => renderersOf(host.child.pid).some((pid) => pid !== renderer),
      30000,
    );
    page = await CdpSession.connect(await waitForPageSocket(host.port));
    host.cdp = page;
    await page.send("Runtime.enable");
    await ready();
    await page.waitFor(
      `document.body.innerText.includes("Окно загружено заново")`,
      30000,
    );
    assert.equal(await page.evaluate("window.location.search"), "");
    assert.equal(host.child.exitCode, null);
  });
});
