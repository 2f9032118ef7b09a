// End-to-end tests of the updater: a copy of the real `orvane` installed in a temporary folder,
// a local update server (manifest and packages, 127.0.0.1 only) and packages signed at test time
// with Debian's minisign. The page calls window.__orvane.updater and window.__orvane.process.
// Usage: node --experimental-websocket updater.test.mjs ORVANE
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startHost } from "./support/host.mjs";

const [orvane] = process.argv.slice(2);
const PLATFORM = `linux-${process.arch === "x64" ? "x86_64" : process.arch === "arm64" ? "aarch64" : process.arch}`;

function makeKey(folder) {
  mkdirSync(folder, { recursive: true });
  execFileSync("minisign", ["-G", "-W", "-p", join(folder, "key.pub"), "-s", join(folder, "key.sec")], { stdio: "ignore" });
  return { folder, publicKey: readFileSync(join(folder, "key.pub")).toString("base64") };
}

function sign(key, file) {
  execFileSync("minisign", ["-S", "-s", join(key.folder, "key.sec"), "-m", file, "-x", `${file}.minisig`], { stdio: "ignore" });
  return readFileSync(`${file}.minisig`).toString("base64");
}

// A package whose `orvane` only notes that it was started, in the file `marker`.
function makePackage(folder, name, marker) {
  const content = join(folder, `${name}-content`);
  mkdirSync(join(content, "binaries"), { recursive: true });
  writeFileSync(join(content, "orvane"), `#!/bin/sh\necho "${name} started" > "${marker}"\n`);
  chmodSync(join(content, "orvane"), 0o755);
  writeFileSync(join(content, "binaries/tapcorder"), "helper");
  const archive = join(folder, `${name}.tar.gz`);
  execFileSync("tar", ["-czf", archive, "-C", content, "."]);
  return archive;
}

describe("updater", () => {
  let work;
  let server;
  let base;
  let manifest; // what the server answers for /dist/latest.json
  const files = new Map(); // URL path → file served

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    work = mkdtempSync(join(tmpdir(), "orvane-updater-test-"));
    server = createServer((request, response) => {
      if (request.url === "/dist/latest.json") {
        response.writeHead(200, { "Content-Type": "application/json" });
        response.end(JSON.stringify(manifest));
        return;
      }
      const file = files.get(request.url);
      if (!file) {
        response.writeHead(404).end();
        return;
      }
      const body = readFileSync(file);
      response.writeHead(200, { "Content-Type": "application/gzip", "Content-Length": body.length });
      response.end(body);
    });
    server.listen(0, "127.0.0.1");
    await once(server, "listening");
    base = `http://127.0.0.1:${server.address().port}`;
  });

  after(() => {
    server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // Installs a copy of orvane in a folder of its own and starts it against the local server.
  async function startInstalled(name, publicKey, extraEnv = {}) {
    const install = join(work, name, "Orvane");
    mkdirSync(install, { recursive: true });
    copyFileSync(orvane, join(install, "orvane"));
    chmodSync(join(install, "orvane"), 0o755);
    const host = await startHost(join(install, "orvane"), {
      ORVANE_UPDATE_MANIFEST_URL: `${base}/dist/latest.json`,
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
    return { host, install, call };
  }

  function offer(version, url, signature) {
    manifest = {
      version,
      notes: "Исправления",
      pub_date: "2026-06-01T10:00:00Z",
      platforms: { [PLATFORM]: { url: `${base}${url}`, signature } },
    };
  }

  test("a package that does not verify is refused and nothing is replaced", async () => {
    const maker = makeKey(join(work, "maker"));
    const stranger = makeKey(join(work, "stranger"));
    const good = makePackage(work, "good", join(work, "marker-refused"));
    const other = makePackage(work, "other", join(work, "marker-refused"));
    files.set("/dist/good.tar.gz", good);
    const { host, install, call } = await startInstalled("refused", maker.publicKey);
    const before = readFileSync(join(install, "orvane"));
    try {
      offer("0.2.4", "/dist/good.tar.gz", sign(maker, good));
      assert.deepEqual(await call("window.__orvane.updater.check()"), { value: null });

      const attempts = [
        ["a signature of other bytes", sign(maker, other), /^signature verification failed: the package does not match its signature$/],
        ["a different key", sign(stranger, good), /^signature verification failed: the package was signed with a different key$/],
      ];
      for (const [what, signature, error] of attempts) {
        offer("0.3.0", "/dist/good.tar.gz", signature);
        const answer = await call(`(async () => {
          const update = await window.__orvane.updater.check();
          await update.downloadAndInstall();
        })()`);
        assert.match(answer.error ?? "", error, what);
        assert.ok(readFileSync(join(install, "orvane")).equals(before), what);
      }
      offer("0.3.0", "/dist/missing.tar.gz", sign(maker, good));
      assert.match((await call("window.__orvane.updater.check().then((u) => u.downloadAndInstall())")).error,
        /^failed to download the update: /);
      assert.ok(readFileSync(join(install, "orvane")).equals(before));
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
    files.set("/dist/release.tar.gz", good);
    offer("0.3.0", "/dist/release.tar.gz", sign(maker, good));
    const { host, install, call } = await startInstalled("installed", maker.publicKey);
    try {
      const update = await call(`window.__orvane.updater.check().then((u) => ({ ...u, downloadAndInstall: undefined }))`);
      assert.deepEqual(update.value, {
        currentVersion: "0.2.4",
        version: "0.3.0",
        date: "2026-06-01T10:00:00Z",
        body: "Исправления",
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
      assert.equal(readFileSync(join(install, "binaries/tapcorder"), "utf8"), "helper");

      // Restart does not answer: the process ends as soon as the new one is on its way.
      await host.cdp.evaluate("window.__orvane.process.relaunch(); true");
      const { code } = await host.exited;
      assert.equal(code, 0);
      const deadline = Date.now() + 10000;
      while (!existsSync(marker) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      assert.equal(readFileSync(marker, "utf8"), "release started\n");
    } finally {
      await host.stop();
    }
  });
});
