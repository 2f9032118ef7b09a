// The recorder panel in the real desktop window: `orvane` (ORVANE_BINARY) runs the real capture
// helper against the test environment's sound server, whose microphone is fed a tone; the tray
// is read and clicked over the private session bus (ORVANE_TRAY_WATCHER). Skipped without them.
import { execFileSync, spawn } from "node:child_process";
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  act,
  buttonIn,
  openDesktopWindow,
  toastShown,
  type RunningHost,
} from "../test-support/desktopWindow";

const binary = process.env.ORVANE_BINARY;
const watcherProgram = process.env.ORVANE_TRAY_WATCHER;
const repository = resolve(__dirname, "../..");
const support = (name: string) => pathToFileURL(join(repository, "host/tests/support", name)).href;

interface Tray {
  click(label: string): Promise<void>;
  tooltip(): Promise<string>;
}
interface TrayWatcher {
  trayOf(pid: number): Promise<Tray>;
  stop(): void;
}

let host: RunningHost;
let home: string;
let dataRoot: string;
let watcher: TrayWatcher;
let tray: Tray;
let stopFeeding: () => void;

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

const PANEL = "document.querySelector('[data-testid=audio-recorder]')";
const button = (name: string) => buttonIn(PANEL, name);
const read =
  <T>(expression: string) =>
  () =>
    host.cdp.evaluate(expression) as Promise<T>;
const status = read<string>(`document.querySelector('[data-testid=recorder-status]')?.textContent`);
const shownTime = read<string>(
  `document.querySelector('[data-testid=recorder-time]')?.textContent`,
);
const rows = read<[string, string][]>(
  `[...document.querySelectorAll('.recording-item')].map((row) => [row.dataset.recording, row.querySelector('.recording-duration')?.textContent ?? ''])`,
);
const micBadgeShown = read<boolean>(`!!document.querySelector('[data-testid=mic-badge]')`);
/** The microphone's bar stands above the middle of the drawing area, in its own colour. */
const micBarDrawn = read<boolean>(`(() => {
    const canvas = document.querySelector('[data-testid=recorder-levels]');
    const rows = Math.floor(canvas.height / 2) - 2;
    if (rows <= 0) return false;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, rows).data;
    for (let i = 0; i < pixels.length; i += 4)
      if (pixels[i] === 168 && pixels[i + 1] === 85 && pixels[i + 2] === 247) return true;
    return false;
  })()`);

async function click(name: string) {
  await host.cdp.waitFor(`!!(${button(name)}) && !(${button(name)}).disabled`, 20_000);
  await act(host.cdp, `(${button(name)}).click()`);
}

async function waitUntil<T>(
  read: () => Promise<T>,
  accept: (value: T) => boolean,
  what: string,
  timeoutMs = 30_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (accept(value)) return value;
    if (Date.now() > deadline)
      throw new Error(`timed out waiting for ${what}; last value ${JSON.stringify(value)}`);
    await sleep(200);
  }
}

function helperPids(): number[] {
  try {
    const out = execFileSync("pgrep", ["-P", String(host.child.pid), "-x", "tapcorder"]);
    return out.toString().trim().split(/\s+/).map(Number);
  } catch {
    return [];
  }
}

describe.skipIf(!binary || !watcherProgram || !process.env.ORVANE_TEST_MIC_FIFO)(
  "recorder panel in the desktop window",
  () => {
    beforeAll(async () => {
      home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-recorder-"));
      dataRoot = join(home, "Data");
      nodeFs.mkdirSync(dataRoot);
      const { feedMicrophone } = (await import(support("microphone.mjs"))) as {
        feedMicrophone(): () => void;
      };
      stopFeeding = feedMicrophone();

      // The tray host must be on the bus before the application starts.
      const { startTrayWatcher } = (await import(support("tray.mjs"))) as {
        startTrayWatcher(program: string): Promise<TrayWatcher>;
      };
      watcher = await startTrayWatcher(watcherProgram!);
      host = await openDesktopWindow(binary!, {
        home,
        dataRoot,
        ready: `!!(${button("Записать")})`,
      });

      tray = await watcher.trayOf(host.child.pid);
    }, 120_000);

    afterAll(async () => {
      stopFeeding?.();
      await host?.stop();
      watcher?.stop();
      if (home) nodeFs.rmSync(home, { recursive: true, force: true });
    });

    it("«Записать» → levels and time → «Стоп»: the recording is listed under the typed name with its duration", async () => {
      await host.cdp.evaluate(
        `document.querySelector('input[placeholder="Название записи (необязательно)"]').focus(), true`,
      );
      await host.cdp.send("Input.insertText", { text: "Созвон с клиентом" });
      await click("Записать");
      await waitUntil(status, (text) => text === "REC", "the recording state");
      await waitUntil(micBarDrawn, (drawn) => drawn, "the microphone's level bar");
      await waitUntil(shownTime, (time) => time >= "0:03", "three seconds of audio");
      await waitUntil(
        () => tray.tooltip(),
        (tip) => tip === "Orvane - Запись...",
        "tray look",
      );
      await click("Стоп");

      await waitUntil(status, (text) => text === "Ready", "the ready state");
      const listed = await waitUntil(
        rows,
        (list) => list.some(([id]) => id === "Созвон с клиентом"),
        "the recording in the list",
      );
      const [, duration] = listed.find(([id]) => id === "Созвон с клиентом")!;
      expect(duration).toMatch(/^ \(0:0[3-9]\)$/);
      const folder = join(dataRoot, "Созвон с клиентом");
      const audio = nodeFs.readdirSync(folder).filter((name) => name.endsWith(".m4a"));
      expect(audio).toHaveLength(1);
      const seconds = Number(
        execFileSync("ffprobe", [
          "-v",
          "error",
          "-show_entries",
          "format=duration",
          "-of",
          "csv=p=0",
          join(folder, audio[0]!),
        ]).toString(),
      );
      expect(seconds).toBeGreaterThan(2.5);
      expect(
        await host.cdp.evaluate(
          `document.querySelector('input[placeholder="Название записи (необязательно)"]').value`,
        ),
      ).toBe("");
      expect(await tray.tooltip()).toBe("Orvane");
    });

    it("the tray's «Начать запись» starts a recording, and picked again stops it", async () => {
      const before = (await rows()).length;
      await tray.click("Начать запись");
      await waitUntil(status, (text) => text === "REC", "the recording state");
      await waitUntil(shownTime, (time) => time >= "0:02", "two seconds of audio");
      await tray.click("Начать запись");
      await waitUntil(status, (text) => text === "Ready", "the ready state");
      await waitUntil(rows, (list) => list.length === before + 1, "the new recording listed");
      expect(helperPids()).toEqual([]);
    });

    it("a helper killed mid-recording ends the recording state with the error toast; its folder is listed", async () => {
      const before = (await rows()).length;
      await click("Записать");
      await waitUntil(shownTime, (time) => time >= "0:02", "two seconds of audio");
      const [pid] = await waitUntil(
        async () => helperPids(),
        (pids) => pids.length === 1,
        "the capture helper",
      );
      process.kill(pid!, "SIGKILL");
      expect(await toastShown(host.cdp, "Ошибка записи")).toContain("signal 9");
      await waitUntil(status, (text) => text === "Ready", "the ready state");
      await waitUntil(rows, (list) => list.length === before + 1, "the partial recording listed");
      await waitUntil(
        () => tray.tooltip(),
        (tip) => tip === "Orvane",
        "the tray's idle look",
      );
    });

    it("with «Авто-запись созвонов» on, another program recording from the microphone for 12 s is recorded until it stops", async () => {
      const before = (await rows()).length;
      const toggle = `document.getElementById('auto-record-calls')`;
      await act(host.cdp, `${toggle}.click()`);
      await host.cdp.waitFor(`${toggle}.checked`, 10_000);

      const callStarted = Date.now();
      const call = spawn(
        "parecord",
        [`--device=${process.env.ORVANE_TEST_MIC}`, "--raw", "/dev/null"],
        { stdio: "ignore" },
      );
      try {
        await waitUntil(micBadgeShown, (shown) => shown, "the MIC badge");
        expect(await toastShown(host.cdp, "Созвон обнаружен")).toContain("Начинаю запись...");
        await waitUntil(status, (text) => text === "REC", "the recording of the call");
        await sleep(Math.max(0, 12_000 - (Date.now() - callStarted)));
      } finally {
        call.kill("SIGTERM");
      }
      // Our own capture still reads the microphone: it must not hide the end of the call.
      expect(await toastShown(host.cdp, "Созвон завершён")).toContain("Запись остановлена");
      await waitUntil(status, (text) => text === "Ready", "the ready state");
      await waitUntil(rows, (list) => list.length === before + 1, "the call's recording listed");
      await waitUntil(micBadgeShown, (shown) => !shown, "the MIC badge gone");
      expect(helperPids()).toEqual([]);

      await act(host.cdp, `${toggle}.click()`);
      await host.cdp.waitFor(`!${toggle}.checked`, 10_000);
    }, 120_000);
  },
);
