// The library column in the real desktop window: `orvane` (ORVANE_BINARY) under the test
// environment, driven over its DevTools endpoint with raw CDP, its file services on a prepared
// data folder, a stand-in opener on PATH. Skipped without ORVANE_BINARY.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  act as actIn,
  buttonIn,
  clickButton,
  closeToasts as closeToastsIn,
  openDesktopWindow,
  rowOf as row,
  toastText,
  type RunningHost,
} from "../test-support/desktopWindow";

const binary = process.env.ORVANE_BINARY;

let host: RunningHost;
let home: string;
let dataRoot: string;
let openedLog: string;

const at = (path: string) => join(dataRoot, path);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function tone(path: string, args: string[]) {
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:duration=60",
    "-t",
    "4",
    ...args,
    path,
  ]);
}

/** A long M4A recording: one encoded minute repeated, its index at the end as recorders write it. */
const LONG_MINUTES = 240;
function longRecording(path: string) {
  const minute = `${path}.minute.m4a`;
  tone(minute, ["-t", "60", "-ac", "1", "-c:a", "aac", "-b:a", "64k"]);
  const list = `${path}.list.txt`;
  nodeFs.writeFileSync(list, `file '${minute}'\n`.repeat(LONG_MINUTES));
  execFileSync(
    "ffmpeg",
    ["-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", list].concat([
      "-c",
      "copy",
      "-f",
      "mp4",
      path,
    ]),
  );
  nodeFs.rmSync(minute);
  nodeFs.rmSync(list);
}

/** What the host process has read through system calls so far, and its resident memory. */
function hostFigures() {
  const pid = host.child.pid;
  const read = Number(/rchar:\s+(\d+)/.exec(nodeFs.readFileSync(`/proc/${pid}/io`, "utf8"))?.[1]);
  const resident =
    Number(/VmRSS:\s+(\d+)/.exec(nodeFs.readFileSync(`/proc/${pid}/status`, "utf8"))?.[1]) * 1024;
  return { read, resident };
}

const act = (expression: string) => actIn(host.cdp, expression);
const closeToasts = () => closeToastsIn(host.cdp);
const click = (scope: string, name: string) => clickButton(host.cdp, scope, name);
const toastShown = (title: string) => host.cdp.waitFor(`!!(${toastText(title)})`, 15_000);
const names = () =>
  host.cdp.evaluate(
    `[...document.querySelectorAll('.recording-item .recording-name')].map((n) => n.textContent)`,
  );
const playerPosition = () =>
  host.cdp.evaluate(
    `document.querySelector('[data-testid=audio-player] audio')?.currentTime ?? 0`,
  ) as Promise<number>;

async function waitUntil<T>(
  read: () => Promise<T> | T,
  accept: (value: T) => boolean,
  what: string,
): Promise<T> {
  const deadline = Date.now() + 20_000;
  for (;;) {
    const value = await read();
    if (accept(value)) return value;
    if (Date.now() > deadline)
      throw new Error(`timed out waiting for ${what}; last value ${JSON.stringify(value)}`);
    await sleep(100);
  }
}

describe.skipIf(!binary)("library column in the desktop window", () => {
  beforeAll(async () => {
    home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-column-"));
    dataRoot = join(home, "Data");
    // The platform opener on Linux is xdg-open: a stand-in records what it is asked to show.
    const bin = join(home, "bin");
    openedLog = join(home, "opened.txt");
    nodeFs.mkdirSync(bin);
    nodeFs.writeFileSync(
      join(bin, "xdg-open"),
      `#!/bin/sh\nprintf '%s\\n' "$@" >> '${openedLog}'\n`,
      { mode: 0o755 },
    );

    nodeFs.mkdirSync(at("Проекты/Клиент"), { recursive: true });
    nodeFs.mkdirSync(at("Проекты/Внутреннее"), { recursive: true });
    nodeFs.mkdirSync(at("Проекты/Третий"), { recursive: true });
    const folders: [string, (folder: string) => void][] = [
      ["Четыре часа", (folder) => longRecording(join(folder, "audio.m4a"))],
      ["Без звука", (folder) => nodeFs.writeFileSync(join(folder, "Без звука.txt"), "текст")],
      ["Звук WAV", (folder) => tone(join(folder, "audio.wav"), ["-ac", "2"])],
      ["Звук M4A", (folder) => tone(join(folder, "audio.m4a"), ["-c:a", "aac"])],
      [
        "Без длины",
        (folder) =>
          nodeFs.writeFileSync(
            join(folder, "audio.webm"),
            execFileSync("ffmpeg", [
              "-v",
              "error",
              "-f",
              "lavfi",
              "-i",
              "sine=frequency=440:duration=4",
              "-c:a",
              "libopus",
              "-f",
              "webm",
              "pipe:1",
            ]),
          ),
      ],
      [
        "26.05.2026T13:34",
        (folder) => {
          tone(join(folder, "audio.wav"), ["-ac", "2"]);
          nodeFs.writeFileSync(
            join(folder, "26.05.2026T13:34.txt"),
            "[00:01] Speaker A:\nДобрый день\n",
          );
        },
      ],
    ];
    for (const [name, fill] of folders) {
      nodeFs.mkdirSync(at(name));
      fill(at(name));
      await sleep(20);
    }
    nodeFs.symlinkSync(at("26.05.2026T13:34"), at("Проекты/Клиент/26.05.2026T13:34"));

    host = await openDesktopWindow(binary!, {
      home,
      dataRoot,
      env: { PATH: `${bin}:${process.env.PATH}` },
      ready: "document.querySelectorAll('.recording-item').length === 6",
    });
  }, 240_000);

  afterAll(async () => {
    await host?.stop();
    if (home) nodeFs.rmSync(home, { recursive: true, force: true });
  });

  it("lists the recordings newest first, never the projects folder; Play only with audio", async () => {
    expect(await names()).toEqual([
      "26.05.2026 13:34",
      "Без длины",
      "Звук M4A",
      "Звук WAV",
      "Без звука",
      "Четыре часа",
    ]);
    expect(await host.cdp.evaluate(`!!(${buttonIn(row("Без звука"), "Play")})`)).toBe(false);
    expect(await host.cdp.evaluate(`!!(${buttonIn(row("Звук WAV"), "Play")})`)).toBe(true);
  });

  it("plays WAV and M4A recordings: the position moves", async () => {
    for (const id of ["Звук WAV", "Звук M4A"]) {
      await click(row(id), "Play");
      await waitUntil(playerPosition, (position) => position > 0.3, `${id} to play`);
    }
    await click("document", "Close");
  });

  it("plays audio without a duration after the end-seek and stores the duration", async () => {
    await click(row("Без длины"), "Play");
    await waitUntil(
      playerPosition,
      (position) => position > 0.3,
      "the audio without a duration to play",
    );
    const meta = await waitUntil(
      () => {
        try {
          return JSON.parse(nodeFs.readFileSync(at("Без длины/meta.json"), "utf8")) as {
            duration?: number;
          };
        } catch {
          return null;
        }
      },
      (value) => value !== null,
      "meta.json",
    );
    expect(meta?.duration).toBeCloseTo(4, 0);
    await click("document", "Close");
  });

  it("streams a long recording from the file: it plays from the middle while the host reads only what is played", async () => {
    const size = nodeFs.statSync(at("Четыре часа/audio.m4a")).size;
    const before = hostFigures();
    await click(row("Четыре часа"), "Play");
    await waitUntil(playerPosition, (position) => position > 0.3, "the long recording to play");
    const audio = `document.querySelector('[data-testid=audio-player] audio')`;
    expect(await host.cdp.evaluate(`${audio}.duration`)).toBeCloseTo(LONG_MINUTES * 60, -1);
    const middle = (LONG_MINUTES * 60) / 2;
    await act(`${audio}.currentTime = ${middle}`);
    await waitUntil(
      playerPosition,
      (position) => position > middle + 0.3,
      "playing on from the middle",
    );
    const after = hostFigures();
    const grown = `read ${after.read - before.read} bytes, resident +${after.resident - before.resident} bytes, file ${size} bytes`;
    // Reading the whole file (as a data URL of it did) would take more than the file's size.
    expect(after.read - before.read, grown).toBeLessThan(size / 4);
    expect(after.resident - before.resident, grown).toBeLessThan(size / 2);
    await click("document", "Close");
  });

  it("draws Russian words in Manrope beside DM Sans, never in a fallback face", async () => {
    const fontsOf = async (scope: string, name: string) => {
      await act(`(${buttonIn(scope, name)}).setAttribute('data-font-probe', '')`);
      const { root } = (await host.cdp.send("DOM.getDocument", { depth: 0 })) as {
        root: { nodeId: number };
      };
      const { nodeId } = (await host.cdp.send("DOM.querySelector", {
        nodeId: root.nodeId,
        selector: "[data-font-probe]",
      })) as { nodeId: number };
      const { fonts } = (await host.cdp.send("CSS.getPlatformFontsForNode", { nodeId })) as {
        fonts: { familyName: string }[];
      };
      await act(`document.querySelector('[data-font-probe]').removeAttribute('data-font-probe')`);
      return fonts.map((font) => font.familyName);
    };
    await host.cdp.send("DOM.enable");
    await host.cdp.send("CSS.enable");
    await act("document.fonts.ready.then(() => true)");
    // The names of the faces' files, such as "Manrope ExtraLight Medium".
    expect(await fontsOf("document", "Обновить")).toEqual([expect.stringMatching(/^Manrope\b/)]);
    expect(await fontsOf(row("Звук WAV"), "Play")).toEqual([expect.stringMatching(/^DM Sans\b/)]);
  });

  it("reveals the folder through the platform opener", async () => {
    await click(row("Звук WAV"), "Открыть в Finder");
    const opened = await waitUntil(
      () => (nodeFs.existsSync(openedLog) ? nodeFs.readFileSync(openedLog, "utf8") : ""),
      (text) => text !== "",
      "the opener",
    );
    expect(opened).toBe(`${at("Звук WAV")}\n`);
  });

  async function rename(id: string, newName: string) {
    await click(row(id), "Переименовать");
    await act(`(() => {
      const field = document.querySelector('input[aria-label="Новое название"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, ${JSON.stringify(newName)});
      field.dispatchEvent(new Event('input', { bubbles: true }));
    })()`);
    await click(row(id), "Сохранить название");
    await host.cdp.waitFor(`!!${row(newName)}`, 15_000);
  }

  it("renames with and without a transcript; the transcript and the labels follow", async () => {
    await rename("Звук M4A", "Звук M4A новое");
    // Playing it stored its duration in meta.json.
    expect(nodeFs.readdirSync(at("Звук M4A новое")).sort()).toEqual(["audio.m4a", "meta.json"]);
    await rename("26.05.2026T13:34", "Созвон");
    expect(nodeFs.readdirSync(at("Созвон")).sort()).toEqual(["audio.wav", "Созвон.txt"]);
    expect(nodeFs.readdirSync(at("Проекты/Клиент"))).toEqual(["Созвон"]);
    expect(nodeFs.realpathSync(at("Проекты/Клиент/Созвон"))).toBe(at("Созвон"));
    await host.cdp.waitFor(
      `${row("Созвон")}.querySelector('.label-pill')?.textContent.includes('Клиент')`,
    );
  });

  it("draws the label popover above the footer, where a click reaches it", async () => {
    const trigger = `${row("Четыре часа")}.querySelector('[data-testid=label-picker-trigger]')`;
    await closeToasts();
    await act(`${trigger}.click()`);
    await host.cdp.waitFor(`!!document.querySelector('.label-option[data-label="Клиент"]')`);
    // Placed and shown in full: the same place over two frames, its opening transition over.
    await act(`new Promise((resolve) => {
      const popover = () => document.querySelector('.label-option[data-label="Клиент"]').closest('section');
      let last = "";
      const check = () => {
        const box = JSON.stringify(popover().getBoundingClientRect());
        if (box === last && getComputedStyle(popover()).opacity === "1") resolve(true);
        else { last = box; setTimeout(() => requestAnimationFrame(check), 50); }
      };
      check();
    })`);
    // The footer is laid over the popover's place, as it is under the last rows of a full list.
    const onTop = await act(`(() => {
      const popover = document.querySelector('.label-option[data-label="Клиент"]').closest('section');
      const box = popover.getBoundingClientRect();
      const footer = document.querySelector('footer');
      Object.assign(footer.style, { position: "fixed", left: box.left + "px", top: box.top + "px",
        width: box.width + "px", height: box.height + "px" });
      const points = [0.1, 0.5, 0.9].flatMap((x) => [0.1, 0.5, 0.9].map((y) =>
        [box.left + box.width * x, box.top + box.height * y]));
      const reached = points.every(([x, y]) => popover.contains(document.elementFromPoint(x, y)));
      footer.style.cssText = "";
      return reached;
    })()`);
    expect(onTop).toBe(true);
    await act(`${trigger}.click()`);
    await host.cdp.waitFor(`!document.querySelector('.label-option')`);
  });

  it("attaches two labels at most, detaches one, and deletes a labelled recording with its links", async () => {
    await act(`${row("Созвон")}.querySelector('[data-testid=label-picker-trigger]').click()`);
    await host.cdp.waitFor(`!!document.querySelector('.label-option[data-label="Внутреннее"]')`);
    await act(`document.querySelector('.label-option[data-label="Внутреннее"]').click()`);
    await toastShown("Ярлык добавлен");
    await waitUntil(
      () =>
        host.cdp.evaluate(
          `document.querySelector('.label-option[data-label="Третий"]').getAttribute('aria-disabled')`,
        ),
      (value) => value === "true",
      "the third label to be disabled",
    );
    expect(nodeFs.realpathSync(at("Проекты/Внутреннее/Созвон"))).toBe(at("Созвон"));

    await click(row("Созвон"), "Снять ярлык Внутреннее");
    await toastShown("Ярлык снят");
    expect(nodeFs.readdirSync(at("Проекты/Внутреннее"))).toEqual([]);
    // The popover may have closed with the click on the pill: open it again if so.
    await act(
      `void (document.querySelector('.label-option[data-label="Третий"]') || ${row("Созвон")}.querySelector('[data-testid=label-picker-trigger]').click())`,
    );
    await host.cdp.waitFor(`!!document.querySelector('.label-option[data-label="Третий"]')`);
    await act(`document.querySelector('.label-option[data-label="Третий"]').click()`);
    await waitUntil(
      () => nodeFs.readdirSync(at("Проекты/Третий")),
      (list) => list.length === 1,
      "the link",
    );

    await click(row("Созвон"), "Удалить");
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=delete-dialog]')`);
    await click(`document.querySelector('[data-testid=delete-dialog]')`, "Удалить");
    await toastShown("Запись удалена");
    expect(nodeFs.existsSync(at("Созвон"))).toBe(false);
    expect(nodeFs.readdirSync(at("Проекты/Клиент"))).toEqual([]);
    expect(nodeFs.readdirSync(at("Проекты/Третий"))).toEqual([]);
  });
});
