// The desktop window on Linux speaks of Linux: every dialog and menu opened, a recording saved
// and deleted, and no visible text (tooltips and accessible names included) names macOS's
// tools or Google Drive for a data folder that is a plain local folder. Without a sound server
// "Записать" says why in Russian and leaves no recording folder behind. The real `orvane`
// (ORVANE_BINARY) driven over DevTools; skipped without it.
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  act as actIn,
  buttonIn,
  clickButton,
  closeToasts,
  openDesktopWindow,
  rowOf as row,
  toastShown,
  type RunningHost,
} from "../test-support/desktopWindow";
import { wavBytes } from "../test-support/wavFile";

const binary = process.env.ORVANE_BINARY;
const MAC_WORDS =
  /Finder|BlackHole|Audio MIDI|\.dmg|~\/Library|для Mac|MacMic|Google Drive|GDrive|\bDrive\b/;

let host: RunningHost;
let home: string;
let dataRoot: string;
const seen: string[] = [];

const at = (path: string) => join(dataRoot, path);
const act = (expression: string) => actIn(host.cdp, expression);
const click = (scope: string, name: string) => clickButton(host.cdp, scope, name);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Remembers every text the window shows now: its text, tooltips, names and placeholders. */
async function look(where: string) {
  const texts = (await host.cdp.evaluate(`(() => {
    const texts = [document.body.innerText];
    for (const element of document.querySelectorAll('[title], [aria-label], [placeholder]')) {
      for (const name of ['title', 'aria-label', 'placeholder']) {
        const value = element.getAttribute(name);
        if (value) texts.push(value);
      }
    }
    return texts;
  })()`)) as string[];
  seen.push(...texts.map((text) => `${where}: ${text}`));
}

describe.skipIf(!binary)("the desktop window on Linux", () => {
  beforeAll(async () => {
    home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-words-"));
    dataRoot = join(home, "Orvane");
    nodeFs.mkdirSync(at("Созвон"), { recursive: true });
    nodeFs.writeFileSync(at("Созвон/audio.wav"), wavBytes(4, 8000, 440));
    nodeFs.writeFileSync(at("Созвон/Созвон.txt"), "[00:01] Speaker A:\nДобрый день\n");
    nodeFs.mkdirSync(at("Проекты/Клиент"), { recursive: true });
    nodeFs.symlinkSync(at("Созвон"), at("Проекты/Клиент/Созвон"));
    host = await openDesktopWindow(binary!, {
      home,
      dataRoot,
      // No sound server answers here.
      env: { PULSE_SERVER: `unix:${join(home, "no-sound-server")}` },
      storage: { assemblyai_api_key: "key-of-thirty-two-characters-abcd" },
      ready: "document.querySelectorAll('.recording-item').length === 1",
    });
  }, 120_000);

  afterAll(async () => {
    await host?.stop();
    if (home) nodeFs.rmSync(home, { recursive: true, force: true });
  });

  it("opens every dialog and menu, saves and deletes a recording, and speaks of Linux only", async () => {
    await look("window");

    await click("document", "Инструкция по записи созвонов");
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=instructions-dialog]')`);
    await look("instructions");
    await click(`document.querySelector('[data-testid=instructions-dialog]')`, "Закрыть");
    await host.cdp.waitFor(`!document.querySelector('[data-testid=instructions-dialog]')`);

    await act(`document.querySelector('[data-testid=label-filter]').click()`);
    await host.cdp.waitFor(`!!document.querySelector('[role=menu]')`);
    await look("label filter");
    await act(`document.querySelector('[data-testid=label-filter]').click()`);

    await click(row("Созвон"), "Текст");
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=transcript-box]')`, 15_000);
    await look("transcript and speakers");
    await click(row("Созвон"), "Скрыть");

    await click(row("Созвон"), "Обрезать аудио");
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=trim-dialog]')`, 15_000);
    await look("trim");
    await act(
      `document.querySelector('[data-testid=trim-dialog] button[aria-label="Close"]').click()`,
    );
    await host.cdp.waitFor(`!document.querySelector('[data-testid=trim-dialog]')`, 15_000);

    // A file stored in the library, then deleted.
    await act(`(() => {
      const transfer = new DataTransfer();
      const bytes = Uint8Array.from(atob(${JSON.stringify(wavBytes(2).toString("base64"))}), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], "Планёрка.wav", { type: "audio/wav" }));
      const input = document.querySelector('.drop-zone input[type=file]');
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    })()`);
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=current-file]')`, 15_000);
    await look("current file");
    await click("document", "В библиотеку");
    await toastShown(host.cdp, "Аудио сохранено в библиотеку");
    await look("saved");
    await host.cdp.waitFor(`document.querySelectorAll('.recording-item').length === 2`, 15_000);
    const saved = (await host.cdp.evaluate(
      `[...document.querySelectorAll('.recording-item')].map((r) => r.dataset.recording).find((id) => id !== 'Созвон')`,
    )) as string;
    await click(row(saved), "Удалить");
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=delete-dialog]')`);
    await look("delete dialog");
    await click(`document.querySelector('[data-testid=delete-dialog]')`, "Удалить");
    expect(await toastShown(host.cdp, "Запись удалена")).toContain(
      `Запись "${saved}" удалена из библиотеки`,
    );
    await look("deleted");
    expect(nodeFs.existsSync(at(saved))).toBe(false);
    await closeToasts(host.cdp);

    // The first-start dialog, without a data folder.
    const configFile = join(home, ".config/app.orvane.desktop/config.json");
    const config = nodeFs.readFileSync(configFile, "utf8");
    nodeFs.rmSync(configFile);
    await act("location.reload()");
    await sleep(500);
    await host.cdp.waitFor(`!!document.querySelector('[data-testid=data-folder-dialog]')`, 30_000);
    await look("data-folder dialog");
    nodeFs.writeFileSync(configFile, config);
    await act("location.reload()");
    await sleep(500);
    await host.cdp.waitFor("document.querySelectorAll('.recording-item').length === 1", 30_000);

    const joined = seen.join("\n");
    expect(joined).toContain("Открыть в папке");
    expect(joined).toContain("Ничего устанавливать не нужно");
    expect(joined).toContain("Сохранить в библиотеку");
    expect(seen.filter((text) => MAC_WORDS.test(text))).toEqual([]);
  }, 180_000);

  it("without a sound server, «Записать» says so in Russian and leaves no folder", async () => {
    const before = nodeFs.readdirSync(dataRoot).sort();
    await act(`(${buttonIn("document", "Записать")}).click()`);
    const shown = await toastShown(host.cdp, "Ошибка записи");
    expect(shown).toContain("Нет связи со звуковым сервером (PulseAudio или PipeWire)");
    expect(shown).toContain("pactl info");
    // The folder made for the recording is removed once the failure is dealt with.
    const deadline = Date.now() + 15_000;
    while (nodeFs.readdirSync(dataRoot).length !== before.length && Date.now() < deadline) {
      await sleep(100);
    }
    expect(nodeFs.readdirSync(dataRoot).sort()).toEqual(before);
    expect(await host.cdp.evaluate(`document.querySelectorAll('.recording-item').length`)).toBe(1);
  }, 60_000);
});
