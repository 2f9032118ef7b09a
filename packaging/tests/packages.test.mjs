// End to end: the packages of `--target package`, made here with the build's CPack
// configuration. Their content and permissions; the per-user installation made by install.sh in
// a temporary home, started through its launcher (window, tray, a recording by the installed
// capture helper); and its update to a newer package through the real updater.
// Usage (inside tools/with-test-env):
//   node --experimental-websocket packages.test.mjs BUILD_DIR STATUS_NOTIFIER_WATCHER
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  statSync,
  utimesSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { startHost } from "../../host/tests/support/host.mjs";
import { feedMicrophone } from "../../host/tests/support/microphone.mjs";
import { processesOf, waitFor } from "../../host/tests/support/processes.mjs";
import { startTrayWatcher } from "../../host/tests/support/tray.mjs";
import {
  makeKey,
  sign,
  startUpdateServer,
} from "../../host/tests/support/updates.mjs";

const [buildDir, watcherProgram] = process.argv.slice(2);
const run = promisify(execFile);
const version = /^CMAKE_PROJECT_VERSION:STATIC=(.*)$/m.exec(
  readFileSync(join(buildDir, "CMakeCache.txt"), "utf8"),
)[1];
const arch = process.arch === "x64" ? "x86_64" : process.arch;
const packageName = `orvane-${version}-linux-${arch}`;
const entry = "share/applications/app.orvane.desktop.desktop";
const iconSizes = [16, 22, 24, 32, 48, 64, 128, 256, 512];

// What both packages install below their prefix, with permissions (the marker's content
// differs: "system" in the .deb, "user" in the per-user package).
const INSTALLED = new Map([
  ["bin/orvane", "-rwxr-xr-x"],
  ["lib/orvane/orvane", "-rwxr-xr-x"],
  ["lib/orvane/tapcorder", "-rwxr-xr-x"],
  ["lib/orvane/orvane-installation", "-rw-r--r--"],
  [entry, "-rw-r--r--"],
  ["share/icons/hicolor/scalable/apps/orvane.svg", "-rw-r--r--"],
  ...iconSizes.map((size) => [
    `share/icons/hicolor/${size}x${size}/apps/orvane.png`,
    "-rw-r--r--",
  ]),
]);

/** Files of an archive listing (`tar -tv` or `dpkg-deb -c`): path → {mode, owner}, and folders. */
function listing(text, strip) {
  const files = new Map();
  const folders = [];
  for (const line of text.trim().split("\n")) {
    const [mode, owner, , , , path] = line.split(/\s+/);
    const relative = path.replace(strip, "");
    if (mode.startsWith("d")) folders.push({ path: relative, mode, owner });
    else files.set(relative, { mode, owner });
  }
  return { files, folders };
}

function assertInstalledFiles({ files, folders }, extra = new Map()) {
  const expected = new Map([...INSTALLED, ...extra]);
  assert.deepEqual([...files.keys()].sort(), [...expected.keys()].sort());
  for (const [path, { mode, owner }] of files) {
    assert.equal(mode, expected.get(path), path);
    assert.equal(owner, "root/root", path);
  }
  for (const folder of folders)
    assert.equal(folder.mode, "drwxr-xr-x", folder.path);
}

function pngSize(file) {
  const png = readFileSync(file);
  assert.equal(png.subarray(1, 4).toString(), "PNG", file);
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

async function validateDesktopEntry(file) {
  const { stdout, stderr } = await run("desktop-file-validate", [file]);
  assert.equal(stdout + stderr, "", `desktop-file-validate ${file}`);
}

function desktopEntryValue(file, key) {
  return new RegExp(`^${key}=(.*)$`, "m").exec(readFileSync(file, "utf8"))?.[1];
}

/** The X11 id of the visible window of the process `pid` (other tests show windows too). */
function windowOf(pid) {
  return waitFor(`the window of ${pid}`, async () => {
    const found = await run("xdotool", [
      "search",
      "--onlyvisible",
      "--pid",
      String(pid),
      "--name",
      "^Orvane$",
    ]).catch(() => ({ stdout: "" }));
    return found.stdout.trim().split("\n")[0];
  });
}

describe("packages", () => {
  let work;
  let packages;
  let updates;
  let watcher;

  before(async () => {
    if (!process.env.DISPLAY || !process.env.ORVANE_TEST_MIC_FIFO)
      throw new Error("run inside tools/with-test-env");
    work = mkdtempSync(join(tmpdir(), "orvane-packages-test-"));
    packages = join(work, "packages");
    await run(
      "cpack",
      ["--config", join(buildDir, "CPackConfig.cmake"), "-B", packages],
      {
        maxBuffer: 16 << 20,
      },
    );
    updates = await startUpdateServer();
    watcher = await startTrayWatcher(watcherProgram);
  });

  after(() => {
    watcher?.stop();
    updates?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the system package: the installation under /usr, Debian dependencies, a valid entry", async () => {
    const deb = readdirSync(packages).find((name) => name.endsWith(".deb"));
    assert.equal(
      deb,
      `orvane_${version}_${arch === "x86_64" ? "amd64" : arch}.deb`,
    );
    const file = join(packages, deb);
    const contents = listing(
      (await run("dpkg-deb", ["--contents", file])).stdout,
      /^\.\/usr\//,
    );
    contents.folders = contents.folders.filter(
      (folder) => folder.path !== "./",
    );
    assertInstalledFiles(contents);

    const field = (name) =>
      execFileSync("dpkg-deb", ["--field", file, name], {
        encoding: "utf8",
      }).trim();
    assert.equal(field("Package"), "orvane");
    assert.equal(field("Version"), version);
    const depends = field("Depends");
    for (const dependency of [
      /\blibqt6webenginewidgets6\b/,
      /\blibqt6webenginecore6-bin\b/,
      /\blibpulse0\b/,
      /\blibavcodec59\b/,
      /\blibsodium23\b/,
      /\bxdg-utils\b/,
    ])
      assert.match(depends, dependency);

    const root = join(work, "system-root");
    await run("dpkg-deb", ["--extract", file, root]);
    assert.equal(
      readFileSync(join(root, "usr/lib/orvane/orvane-installation"), "utf8"),
      "system\n",
    );
    await validateDesktopEntry(join(root, "usr", entry));
    assert.equal(desktopEntryValue(join(root, "usr", entry), "Exec"), "orvane");
    for (const size of iconSizes)
      assert.deepEqual(
        pngSize(
          join(root, `usr/share/icons/hicolor/${size}x${size}/apps/orvane.png`),
        ),
        [size, size],
      );
    // The stripped helper still runs.
    const helper = await run(join(root, "usr/lib/orvane/tapcorder"), [
      "--version",
    ]);
    assert.match(helper.stdout, /\d+\.\d+/);
  });

  test("the per-user package and the update package hold the per-user installation", async () => {
    const archive = join(packages, `${packageName}.tar.gz`);
    const contents = listing(
      (await run("tar", ["-tvzf", archive])).stdout,
      new RegExp(`^${packageName}/`),
    );
    contents.folders = contents.folders.filter((folder) => folder.path !== "");
    assertInstalledFiles(contents, new Map([["install.sh", "-rwxr-xr-x"]]));

    const update = join(packages, `${packageName}-update.tar.gz`);
    const updateFiles = listing(
      (await run("tar", ["-tvzf", update])).stdout,
      /^\.\//,
    ).files;
    assert.deepEqual([...updateFiles.keys()].sort(), [
      "orvane",
      "orvane-installation",
      "tapcorder",
    ]);
    const unpacked = join(work, "update-content");
    mkdirSync(unpacked);
    await run("tar", ["-xzf", update, "-C", unpacked]);
    assert.equal(
      readFileSync(join(unpacked, "orvane-installation"), "utf8"),
      "user\n",
    );
  });

  describe("the per-user installation", () => {
    const home = () => join(work, "home");
    const prefix = () => join(home(), ".local");
    const application = () => join(prefix(), "lib/orvane");
    let host;
    let maker;

    before(async () => {
      mkdirSync(home());
      maker = makeKey(join(work, "maker"));
    });

    after(async () => {
      await host?.stop();
      for (const pid of processesOf(join(application(), "orvane")))
        process.kill(pid);
    });

    const hostEnvironment = () => ({
      HOME: home(),
      XDG_CONFIG_HOME: join(home(), ".config"),
      XDG_DATA_HOME: join(home(), ".local/share"),
      XDG_CACHE_HOME: join(home(), ".cache"),
      ORVANE_UPDATE_MANIFEST_URL: updates.manifestUrl,
      ORVANE_UPDATE_PUBLIC_KEY: maker.publicKey,
    });

    test("install.sh installs into ~/.local; the launcher starts the window and the tray, and the helper records", async () => {
      const unpacked = join(work, "per-user");
      mkdirSync(unpacked);
      await run("tar", [
        "-xzf",
        join(packages, `${packageName}.tar.gz`),
        "-C",
        unpacked,
      ]);
      const installed = await run(
        join(unpacked, packageName, "install.sh"),
        [],
        {
          env: { ...process.env, HOME: home() },
        },
      );
      assert.match(installed.stdout, /Orvane is installed in /);
      assert.deepEqual(readdirSync(application()).sort(), [
        "orvane",
        "orvane-installation",
        "tapcorder",
      ]);
      assert.equal(
        readFileSync(join(application(), "orvane-installation"), "utf8"),
        "user\n",
      );
      assert.deepEqual(readdirSync(join(prefix(), "lib")), ["orvane"]);
      await validateDesktopEntry(join(prefix(), entry));
      assert.equal(
        desktopEntryValue(join(prefix(), entry), "Exec"),
        `"${join(prefix(), "bin/orvane")}"`,
      );
      for (const size of iconSizes)
        assert.ok(
          existsSync(
            join(
              prefix(),
              `share/icons/hicolor/${size}x${size}/apps/orvane.png`,
            ),
          ),
          `${size}`,
        );

      host = await startHost(join(prefix(), "bin/orvane"), hostEnvironment());
      const page = host.cdp;
      await page.waitFor(
        "document.readyState === 'complete' && window.__orvane !== undefined",
        30000,
      );
      // The launcher hands over to the installed host: same process.
      assert.equal(
        readlinkSync(`/proc/${host.child.pid}/exe`),
        join(application(), "orvane"),
      );
      const window = await windowOf(host.child.pid);
      const tray = await watcher.trayOf(host.child.pid);
      assert.equal(await tray.tooltip(), "Orvane");
      // Desktops match the window with the entry by its class, and show the icon it carries.
      const windowClass = (await run("xprop", ["-id", window, "WM_CLASS"]))
        .stdout;
      assert.match(
        windowClass,
        new RegExp(
          `"${desktopEntryValue(join(prefix(), entry), "StartupWMClass")}"`,
        ),
      );
      const icon = (
        await run("xprop", [
          "-id",
          window,
          "-f",
          "_NET_WM_ICON",
          "32c",
          " = $0, $1",
          "_NET_WM_ICON",
        ])
      ).stdout;
      assert.match(icon, /= 256, 256$/m);

      // A recording by the installed helper, into a folder of the temporary home.
      const stopFeeding = feedMicrophone();
      try {
        const folder = join(home(), "Записи", "26.05.2026T13:34");
        const outcome = await page.evaluate(`(async () => {
          const events = [];
          await window.__orvane.listen("native-recording-event", (event) => events.push(event));
          await window.__orvane.invoke("start_native_recording", { folder: ${JSON.stringify(folder)} });
          while (!events.some((event) => event.type === "level" && event.t > 0.5))
            await new Promise((resolve) => setTimeout(resolve, 100));
          await window.__orvane.invoke("stop_native_recording");
          while (!events.some((event) => event.type === "done" || event.type === "error"))
            await new Promise((resolve) => setTimeout(resolve, 100));
          return events.at(-1);
        })()`);
        assert.deepEqual(outcome.type, "done", JSON.stringify(outcome));
        assert.ok(statSync(join(folder, "audio.m4a")).size > 0);
      } finally {
        stopFeeding();
      }
    });

    test("the updater replaces the installation with a newer package, and restart starts it", async (t) => {
      if (!host) return t.skip("the installation did not start");
      // The newer package: the update package made by the build, its files dated as a later
      // release, signed for version 0.99.0.
      const newer = join(work, "newer");
      mkdirSync(newer);
      await run("tar", [
        "-xzf",
        join(packages, `${packageName}-update.tar.gz`),
        "-C",
        newer,
      ]);
      const released = new Date("2030-01-01T00:00:00Z");
      for (const name of readdirSync(newer))
        utimesSync(join(newer, name), released, released);
      const archive = join(work, "newer.tar.gz");
      await run("tar", ["-czf", archive, "-C", newer, "."]);
      updates.files.set("/dist/newer.tar.gz", archive);
      updates.offer(
        "0.99.0",
        "/dist/newer.tar.gz",
        sign(maker, archive, "0.99.0"),
      );

      const answer = await host.cdp.evaluate(`(async () => {
        try {
          const update = await window.__orvane.updater.check();
          await update.downloadAndInstall();
          return { version: update.version };
        } catch (error) {
          return { error: String(error) };
        }
      })()`);
      assert.deepEqual(answer, { version: "0.99.0" });
      assert.deepEqual(readdirSync(application()).sort(), [
        "orvane",
        "orvane-installation",
        "tapcorder",
      ]);
      assert.equal(
        statSync(join(application(), "orvane")).mtime.getTime(),
        released.getTime(),
      );
      assert.deepEqual(readdirSync(join(prefix(), "lib")), ["orvane"]);
      assert.ok(existsSync(join(prefix(), "bin/orvane")));

      const oldPid = host.child.pid;
      const exit = await host.endBy("window.__orvane.process.relaunch(); true");
      assert.equal(exit.code, 0);
      const [newPid] = await waitFor("the restarted host", () => {
        const pids = processesOf(join(application(), "orvane")).filter(
          (pid) => pid !== oldPid,
        );
        return pids.length > 0 && pids;
      });
      // The new host shows its window and its tray. (Its DevTools endpoint cannot come back on
      // the port it inherits while the old engine's processes still hold it.)
      try {
        await windowOf(newPid);
        assert.equal(await (await watcher.trayOf(newPid)).tooltip(), "Orvane");
      } finally {
        process.kill(newPid);
      }
    });
  });
});
