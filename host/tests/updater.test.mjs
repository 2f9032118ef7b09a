// End-to-end tests of the updater: a copy of the real `orvane` installed in a temporary folder,
// a local update server (manifest and packages, 127.0.0.1 only) and packages signed at test time
// with Debian's minisign. The page calls window.__orvane.updater and window.__orvane.process.
// Usage: node --experimental-websocket updater.test.mjs ORVANE
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startHost } from "./support/host.mjs";
import { makeKey, sign as signFor, startUpdateServer } from "./support/updates.mjs";

const [orvane] = process.argv.slice(2);
// Signs for a version: the offered 0.3.0 unless told.
const sign = (key, file, version = "0.3.0") => signFor(key, file, version);

// A per-user package whose `orvane` only notes that it was started, in the file `marker`.
function makePackage(folder, name, marker) {
  const content = join(folder, `${name}-content`);
  mkdirSync(content, { recursive: true });
  writeFileSync(join(content, "orvane"), `#!/bin/sh\necho "${name} started" > "${marker}"\n`);
  chmodSync(join(content, "orvane"), 0o755);
  writeFileSync(join(content, "tapcorder"), "helper");
  writeFileSync(join(content, "orvane-installation"), "user\n");
  const archive = join(folder, `${name}.tar.gz`);
  execFileSync("tar", ["-czf", archive, "-C", content, "."]);
  return archive;
}

// Zeros until the client gives up, announced as `length` bytes when one is given.
function endlessZeros(request, response) {
  const length = new URL(request.url, "http://127.0.0.1").searchParams.get("length");
  response.writeHead(200, { "Content-Type": "application/gzip", ...(length ? { "Content-Length": length } : {}) });
  const block = Buffer.alloc(1 << 20);
  let sent = 0;
  const pump = () => {
    while (!response.destroyed && sent < 4096 && response.write(block)) sent += 1;
    if (!response.destroyed && sent < 4096) response.once("drain", pump);
    else response.end();
  };
  response.on("error", () => {});
  pump();
}

describe("updater", () => {
  let work;
  let server;

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    work = mkdtempSync(join(tmpdir(), "orvane-updater-test-"));
    server = await startUpdateServer();
    server.files.set("/dist/endless", endlessZeros);
  });

  after(() => {
    server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // Installs a copy of orvane as the per-user package does, `<prefix>/lib/orvane` with the helper
  // and the marker, among other programs of the prefix, and starts it against the local server.
  // `installed: false` starts the build's own executable instead.
  async function startInstalled(name, publicKey, extraEnv = {}, { installed = true } = {}) {
    const prefix = join(work, name, "prefix");
    const install = join(prefix, "lib", "orvane");
    mkdirSync(install, { recursive: true });
    mkdirSync(join(prefix, "bin"), { recursive: true });
    copyFileSync(orvane, join(install, "orvane"));
    chmodSync(join(install, "orvane"), 0o755);
    writeFileSync(join(install, "tapcorder"), "installed helper");
    writeFileSync(join(install, "orvane-installation"), "user\n");
    writeFileSync(join(prefix, "bin", "unrelated-program"), "not ours");
    const host = await startHost(installed ? join(install, "orvane") : orvane, {
      ORVANE_UPDATE_MANIFEST_URL: server.manifestUrl,
      ORVANE_UPDATE_PUBLIC_KEY: publicKey,
      ...extraEnv,
    });
    await host.cdp.send("Runtime.enable");
    await host.cdp.waitFor("window.__orvane !== undefined && window.__orvane.updater !== undefined");
    const call = (expression) =>
      host.cdp.evaluate(`(async () => {
        try { return { value: await (${expression}) }; }
        catch (error) { return { error: error instanceof Error ? error.message : String(error) }; }
      })()`);
    return { host, install, prefix, call };
  }

  test("a package that does not verify is refused and nothing is replaced", async () => {
    const maker = makeKey(join(work, "maker"));
    const stranger = makeKey(join(work, "stranger"));
    const good = makePackage(work, "good", join(work, "marker-refused"));
    const other = makePackage(work, "other", join(work, "marker-refused"));
    server.files.set("/dist/good.tar.gz", good);
    const { host, install, call } = await startInstalled("refused", maker.publicKey);
    const before = readFileSync(join(install, "orvane"));
    try {
      server.offer("0.2.4", "/dist/good.tar.gz", sign(maker, good));
      assert.deepEqual(await call("window.__orvane.updater.check()"), { value: null });

      const attempts = [
        ["a signature of other bytes", sign(maker, other), /^signature verification failed: the package does not match its signature$/],
        ["a different key", sign(stranger, good), /^signature verification failed: the package was signed with a different key$/],
        ["an older signed package replayed as a newer version", sign(maker, good, "0.2.5"),
          /^signature verification failed: the package is signed for version 0.2.5, not for the offered version 0.3.0$/],
      ];
      for (const [what, signature, error] of attempts) {
        server.offer("0.3.0", "/dist/good.tar.gz", signature);
        const answer = await call(`(async () => {
          const update = await window.__orvane.updater.check();
          await update.downloadAndInstall();
        })()`);
        assert.match(answer.error ?? "", error, what);
        assert.ok(readFileSync(join(install, "orvane")).equals(before), what);
      }
      server.offer("0.3.0", "/dist/missing.tar.gz", sign(maker, good));
      assert.match((await call("window.__orvane.updater.check().then((u) => u.downloadAndInstall())")).error,
        /^failed to download the update: /);
      assert.ok(readFileSync(join(install, "orvane")).equals(before));
    } finally {
      await host.stop();
    }
  });

  test("an oversize download is refused with bounded memory", async () => {
    const maker = makeKey(join(work, "maker-4"));
    // The stream goes to a file: memory must not grow with what arrived. A download held in
    // memory would raise the peak by at least the limit; the bound leaves room for what the
    // network stack buffers on a fast machine (~140 MB was seen on one with a limit of 150 MB
    // when the first download of the host's life was the one measured).
    const limit = 400 * 1000 * 1000;
    const bound = 160 * 1024 * 1024;
    const { host, install, call } = await startInstalled("oversize", maker.publicKey,
      { ORVANE_UPDATE_MAX_BYTES: String(limit) });
    const peak = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${host.child.pid}/status`, "utf8"))[1]) * 1024;
    const before = readFileSync(join(install, "orvane"));
    const signed = join(work, "small-package");
    writeFileSync(signed, "small");
    try {
      // The announced length is refused before any body; it also makes the host's first download
      // connection, whose one-time cost is not what the stream without a length measures.
      for (const [what, url] of [["an announced length over the limit", "/dist/endless?length=600000000"],
        ["a stream without a length", "/dist/endless"]]) {
        server.offer("0.3.0", url, sign(maker, signed));
        const peakBefore = peak();
        const answer = await call("window.__orvane.updater.check().then((u) => u.downloadAndInstall())");
        assert.match(answer.error ?? "", /^failed to download the update: the package is larger than the limit of 400000000 bytes/, what);
        const growth = peak() - peakBefore;
        console.log(`${what}: refused; the host's peak resident size grew by ${(growth / 1048576).toFixed(1)} MB`);
        assert.ok(growth < bound, `${what}: peak grew by ${growth} bytes`);
        assert.ok(readFileSync(join(install, "orvane")).equals(before), what);
      }
    } finally {
      await host.stop();
    }
  });

  test("a program that is not an installation is never replaced", async () => {
    const maker = makeKey(join(work, "maker-5"));
    const good = makePackage(work, "unwanted", join(work, "marker-unwanted"));
    server.files.set("/dist/unwanted.tar.gz", good);
    server.offer("0.3.0", "/dist/unwanted.tar.gz", sign(maker, good));
    const { host, call } = await startInstalled("development", maker.publicKey, {}, { installed: false });
    const before = readFileSync(orvane);
    try {
      assert.equal((await call("window.__orvane.updater.check()")).value.installation, "none");
      const answer = await call("window.__orvane.updater.check().then((u) => u.downloadAndInstall())");
      assert.match(answer.error ?? "", /^failed to install the update: .* is not an installation of Orvane made by its package \(it is not a folder <prefix>\/lib\/orvane\)/);
      assert.ok(readFileSync(orvane).equals(before));
    } finally {
      await host.stop();
    }
  });

  test("an unreachable manifest is an error", async () => {
    const maker = makeKey(join(work, "maker-2"));
    const { host, call } = await startInstalled("unreachable", maker.publicKey, {
      ORVANE_UPDATE_MANIFEST_URL: "http://127.0.0.1:9/dist/latest.json",
    });
    try {
      assert.match((await call("window.__orvane.updater.check()")).error, /^failed to fetch the update manifest from /);
    } finally {
      await host.stop();
    }
  });

  test("a signed package installs with progress, and restart starts it", async () => {
    const maker = makeKey(join(work, "maker-3"));
    const marker = join(work, "marker-installed");
    const good = makePackage(work, "release", marker);
    server.files.set("/dist/release.tar.gz", good);
    server.offer("0.3.0", "/dist/release.tar.gz", sign(maker, good));
    const { host, install, prefix, call } = await startInstalled("installed", maker.publicKey);
    try {
      const update = await call(`window.__orvane.updater.check().then((u) => ({ ...u, downloadAndInstall: undefined }))`);
      assert.deepEqual(update.value, {
        currentVersion: "0.2.4",
        version: "0.3.0",
        date: "2026-06-01T10:00:00Z",
        body: "Исправления",
        installation: "user",
      });
      const events = await call(`(async () => {
        const events = [];
        const update = await window.__orvane.updater.check();
        await update.downloadAndInstall((event) => events.push(event));
        return events;
      })()`);
      assert.ok(events.value, events.error);
      const kinds = events.value.map((event) => event.event);
      assert.equal(kinds[0], "Started");
      assert.equal(events.value[0].data.contentLength, statSync(good).size);
      assert.equal(kinds[kinds.length - 1], "Finished");
      const progressed = events.value.filter((event) => event.event === "Progress");
      assert.ok(progressed.length >= 1);
      assert.equal(progressed.reduce((sum, event) => sum + event.data.chunkLength, 0), statSync(good).size);
      assert.match(readFileSync(join(install, "orvane"), "utf8"), /release started/);
      assert.equal(readFileSync(join(install, "tapcorder"), "utf8"), "helper");
      assert.equal(readFileSync(join(prefix, "bin", "unrelated-program"), "utf8"), "not ours");

      // The process ends as soon as the new one is on its way.
      const { code } = await host.endBy("window.__orvane.process.relaunch(); true");
      assert.equal(code, 0);
      const deadline = Date.now() + 10000;
      while (!existsSync(marker) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      assert.equal(readFileSync(marker, "utf8"), "release started\n");
    } finally {
      await host.stop();
    }
  });
});
