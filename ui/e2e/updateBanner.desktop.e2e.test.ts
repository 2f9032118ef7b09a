// The update banner in the real desktop window, against a local update server on 127.0.0.1 and a
// signing key made at test time (host/tests/support/updates.mjs). An installed copy of `orvane`
// (ORVANE_BINARY), laid out as the per-user package makes it, refuses a tampered package and
// then installs a signed newer release from the banner, restarting as that version; the build's
// own executable offers the download instead. Skipped without ORVANE_BINARY.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  buttonIn,
  clickButton,
  openDesktopWindow,
  toastShown,
  type CdpPage,
  type RunningHost,
} from "../test-support/desktopWindow";

const binary = process.env.ORVANE_BINARY;
const repository = resolve(__dirname, "../..");
const support = (name: string) => pathToFileURL(join(repository, "host/tests/support", name)).href;

interface SigningKey {
  folder: string;
  publicKey: string;
}
interface UpdateServer {
  base: string;
  manifestUrl: string;
  files: Map<string, string>;
  offer(version: string, path: string, signature: string): void;
  close(): void;
}
interface UpdateSupport {
  makeKey(folder: string): SigningKey;
  sign(key: SigningKey, file: string, version: string): string;
  startUpdateServer(): Promise<UpdateServer>;
}
interface ProcessSupport {
  processesOf(executable: string): number[];
  waitFor<T>(
    what: string,
    check: () => T | Promise<T>,
    timeoutMs?: number,
  ): Promise<NonNullable<T>>;
}
interface CdpSupport {
  waitForPageSocket(port: number, timeoutMs?: number): Promise<string>;
  CdpSession: { connect(url: string): Promise<CdpPage & { close(): void }> };
}

const BANNER = "document.querySelector('[data-testid=update-banner]')";
const DIALOG = "document.querySelector('[data-testid=instructions-dialog]')";
const shownVersion = (cdp: CdpPage) =>
  cdp.evaluate(
    "document.querySelector('[data-testid=app-version]')?.textContent ?? ''",
  ) as Promise<string>;

let work: string;
let updates: UpdateSupport;
let cdpSupport: CdpSupport;
let processes: ProcessSupport;
let server: UpdateServer;
let key: SigningKey;
let browserLog: string;
let browserData: string;

beforeAll(async () => {
  if (!binary) return;
  work = nodeFs.mkdtempSync(join(tmpdir(), "orvane-update-banner-"));
  updates = (await import(support("updates.mjs"))) as UpdateSupport;
  cdpSupport = (await import(support("cdp.mjs"))) as CdpSupport;
  processes = (await import(support("processes.mjs"))) as ProcessSupport;
  server = await updates.startUpdateServer();
  key = updates.makeKey(join(work, "key"));
  // A pretend web browser, the default handler of web links for xdg-open.
  browserData = join(work, "browser");
  nodeFs.mkdirSync(join(browserData, "applications"), { recursive: true });
  browserLog = join(browserData, "browser.log");
  const browser = join(browserData, "browser");
  nodeFs.writeFileSync(browser, `#!/bin/sh\necho "$@" >> "${browserLog}"\n`, { mode: 0o755 });
  nodeFs.writeFileSync(
    join(browserData, "applications/test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  nodeFs.writeFileSync(
    join(browserData, "applications/defaults.list"),
    "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n",
  );
});

afterAll(() => {
  server?.close();
  if (work) nodeFs.rmSync(work, { recursive: true, force: true });
});

/** Whether nothing listens on the local port. */
function isFree(port: number): Promise<boolean> {
  return new Promise((done) => {
    const probe = createServer();
    probe.once("error", () => done(false));
    probe.listen(port, "127.0.0.1", () => probe.close(() => done(true)));
  });
}

/**
 * A DevTools port below the range that free ports come from: the restarted host takes its port
 * again, and no other test's host may have been given it meanwhile.
 */
async function portOutsideTheFreeRange(): Promise<number> {
  for (;;) {
    const port = 20_000 + Math.floor(Math.random() * 10_000);
    if (await isFree(port)) return port;
  }
}

/** Starts `executable` with a home and data folder of its own, against the update server. */
async function openWindow(name: string, executable: string, port?: number): Promise<RunningHost> {
  const home = join(work, name, "home");
  const dataRoot = join(home, "Orvane");
  nodeFs.mkdirSync(dataRoot, { recursive: true });
  return openDesktopWindow(executable, {
    home,
    dataRoot,
    env: {
      ORVANE_UPDATE_MANIFEST_URL: server.manifestUrl,
      ORVANE_UPDATE_PUBLIC_KEY: key.publicKey,
      ORVANE_SERVER_URL: server.base,
      XDG_DATA_DIRS: `${browserData}:/usr/local/share:/usr/share`,
    },
    ready: "document.querySelector('[data-testid=app-version]') !== null",
    ...(port === undefined ? {} : { port }),
  });
}

/** The per-user installation `<prefix>/lib/orvane` of this build, as the package lays it out. */
function install(prefix: string): string {
  const folder = join(prefix, "lib", "orvane");
  nodeFs.mkdirSync(folder, { recursive: true });
  nodeFs.mkdirSync(join(prefix, "bin"), { recursive: true });
  nodeFs.copyFileSync(binary!, join(folder, "orvane"));
  nodeFs.copyFileSync(join(dirname(binary!), "tapcorder"), join(folder, "tapcorder"));
  nodeFs.writeFileSync(join(folder, "orvane-installation"), "user\n");
  return folder;
}

/**
 * The update package of a newer release: this build with its version number changed to
 * `version` (of the same length), as a release build of that version reports it.
 */
function newerRelease(current: string, version: string): string {
  const content = join(work, `release-${version}`);
  nodeFs.mkdirSync(content, { recursive: true });
  const host = nodeFs.readFileSync(binary!);
  const from = Buffer.from(current, "utf16le");
  let changed = 0;
  for (let at = host.indexOf(from); at >= 0; at = host.indexOf(from, at + 1), changed++)
    Buffer.from(version, "utf16le").copy(host, at);
  expect(changed).toBeGreaterThan(0);
  nodeFs.writeFileSync(join(content, "orvane"), host, { mode: 0o755 });
  nodeFs.copyFileSync(join(dirname(binary!), "tapcorder"), join(content, "tapcorder"));
  nodeFs.writeFileSync(join(content, "orvane-installation"), "user\n");
  const archive = join(work, `orvane-${version}.tar.gz`);
  execFileSync("tar", ["-czf", archive, "-C", content, "."]);
  return archive;
}

describe.skipIf(!binary)("update banner in the desktop window", () => {
  it("a tampered package fails with the toast and changes nothing; the signed release then installs and the window comes back as the new version", async () => {
    const prefix = join(work, "installed", "prefix");
    const folder = install(prefix);
    const installedHost = join(folder, "orvane");
    server.offer("0.0.1", "/dist/none.tar.gz", "");
    const host = await openWindow("installed", installedHost, await portOutsideTheFreeRange());
    let restarted: number[] = [];
    let session: (CdpPage & { close(): void }) | undefined;
    try {
      const current = (await host.cdp.evaluate("window.__orvaneHostConfig.version")) as string;
      expect(await shownVersion(host.cdp)).toContain(current);
      expect(await host.cdp.evaluate(`${BANNER} === null`)).toBe(true);
      const version = current.replace(/^\d/, (major) => String(Number(major) + 1));
      expect(version.length).toBe(current.length);
      const release = newerRelease(current, version);

      // Signed, then altered: the signature no longer matches.
      const tampered = join(work, "tampered.tar.gz");
      nodeFs.copyFileSync(release, tampered);
      const signature = updates.sign(key, tampered, version);
      nodeFs.appendFileSync(tampered, "x");
      server.files.set("/dist/tampered.tar.gz", tampered);
      server.offer(version, "/dist/tampered.tar.gz", signature);
      await host.cdp.evaluate("location.reload(), true");
      await host.cdp.waitFor(
        `${BANNER}?.textContent.includes(${JSON.stringify(`Доступна версия ${version}`)})`,
        30_000,
      );
      expect(await host.cdp.evaluate(`${BANNER}.textContent`)).toContain("Исправления");
      await clickButton(host.cdp, BANNER, "Обновить сейчас");
      expect(await toastShown(host.cdp, "Не удалось обновить")).toContain(
        "signature verification failed: the package does not match its signature",
      );
      expect(nodeFs.readFileSync(installedHost).equals(nodeFs.readFileSync(binary!))).toBe(true);
      expect(await shownVersion(host.cdp)).toContain(current);
      // The banner stays, its buttons work again.
      expect(await host.cdp.evaluate(`(${buttonIn(BANNER, "Обновить сейчас")}).disabled`)).toBe(
        false,
      );

      // The signed release: installed from the banner, then the application restarts into it.
      server.files.set("/dist/release.tar.gz", release);
      server.offer(version, "/dist/release.tar.gz", updates.sign(key, release, version));
      await host.cdp.evaluate("location.reload(), true");
      await host.cdp.waitFor(`!!(${BANNER}) && !!(${buttonIn(BANNER, "Обновить сейчас")})`, 30_000);
      await clickButton(host.cdp, BANNER, "Обновить сейчас");
      const oldPid = host.child.pid;
      restarted = await processes.waitFor(
        "the restarted host",
        () => {
          const found = processes.processesOf(installedHost).filter((pid) => pid !== oldPid);
          return found.length > 0 ? found : null;
        },
        120_000,
      );
      expect(
        nodeFs
          .readFileSync(installedHost)
          .equals(nodeFs.readFileSync(join(work, `release-${version}`, "orvane"))),
      ).toBe(true);
      expect(nodeFs.readdirSync(join(prefix, "lib"))).toEqual(["orvane"]);

      // The new host opens its window and its DevTools endpoint again on the same port.
      const port = host.port;
      session = await cdpSupport.CdpSession.connect(
        await cdpSupport.waitForPageSocket(port, 60_000),
      );
      await session.send("Runtime.enable");
      await session.waitFor(
        `document.querySelector('[data-testid=app-version]')?.textContent.includes(${JSON.stringify(version)})`,
        60_000,
      );
      expect(await session.evaluate(`${BANNER} === null`)).toBe(true);
    } finally {
      session?.close();
      for (const pid of restarted) process.kill(pid);
      await host.stop();
    }
  }, 300_000);

  it("a development build offers the download instead of installing", async () => {
    server.files.set("/dist/any.tar.gz", binary!);
    server.offer("9.9.9", "/dist/any.tar.gz", updates.sign(key, binary!, "9.9.9"));
    const host = await openWindow("development", binary!);
    try {
      await host.cdp.waitFor(`${BANNER}?.textContent.includes("Доступна версия 9.9.9")`, 30_000);
      expect(await host.cdp.evaluate(`${BANNER}.textContent`)).toContain(
        "Эта копия Orvane не может обновиться сама. Скачайте новую версию.",
      );
      expect(await host.cdp.evaluate(`!!(${buttonIn(BANNER, "Обновить сейчас")})`)).toBe(false);
      await clickButton(host.cdp, BANNER, "Скачать");
      await processes.waitFor(
        "the browser",
        () => nodeFs.existsSync(browserLog) && nodeFs.readFileSync(browserLog, "utf8"),
        30_000,
      );
      expect(nodeFs.readFileSync(browserLog, "utf8").trim()).toBe(`${server.base}/dist/latest.dmg`);
      // "Позже" hides the banner.
      await clickButton(host.cdp, BANNER, "Позже");
      await host.cdp.waitFor(`${BANNER} === null`, 10_000);

      // The header's instructions: six sections, the diagram in the monospace font with its
      // leading blanks.
      await clickButton(host.cdp, "document", "Инструкция по записи созвонов");
      await host.cdp.waitFor(`${DIALOG}?.textContent.includes("Запись обеих сторон созвона")`);
      const shown = (await host.cdp.evaluate(`(() => {
        const diagram = ${DIALOG}.querySelector("[data-testid=sound-diagram]");
        return {
          headings: [...${DIALOG}.querySelectorAll("h3")].map((heading) => heading.textContent),
          lines: diagram.innerText.split("\\n"),
          font: getComputedStyle(diagram).fontFamily,
        };
      })()`)) as { headings: string[]; lines: string[]; font: string };
      expect(shown.headings).toEqual([
        "1. Установите BlackHole",
        "2. Создайте агрегатное устройство (вход)",
        "3. Создайте Multi-Output Device (выход)",
        "4. Настройка перед созвоном",
        "Схема движения звука",
        "Bluetooth-наушники",
      ]);
      expect(shown.lines.map((line) => line.length - line.trimStart().length)).toEqual([
        0, 23, 0, 5, 7, 7,
      ]);
      expect(shown.lines[1]).toBe("                       ├→ Агрегат (MacMic+BlackHole) → Запись");
      expect(shown.font).toMatch(/JetBrains Mono/);
      await clickButton(host.cdp, DIALOG, "Закрыть");
      await host.cdp.waitFor(`${DIALOG} === null`, 10_000);
    } finally {
      await host.stop();
    }
  }, 180_000);
});
