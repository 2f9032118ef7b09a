// The library column in Chromium, in desktop mode over the Node implementation of the library
// services and real folders: list, search, paging, playback, transcript, rename, labels, delete,
// reveal.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { createLibrary } from "../src/library";
import {
  createNodePlatform,
  openNodeBackedDesktop,
  type NodeBackedDesktop,
} from "../test-support/nodeBackedDesktop";
import { serveFolder, type StaticServer } from "../test-support/staticServer";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const distDir = builtUiFolder;
const screenshotDir = process.env.ORVANE_SCREENSHOT_DIR ?? join(tmpdir(), "orvane-screenshots");
const fixtures = nodeFs.mkdtempSync(join(tmpdir(), "orvane-audio-"));

let site: StaticServer;
let desktop: NodeBackedDesktop | undefined;
const homes: string[] = [];
let dataRoot: string;
let pageErrors: string[];

/** Four seconds of a tone in the format that the file name's extension says. */
function tone(name: string, args: string[]): string {
  const path = join(fixtures, name);
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:duration=4",
    ...args,
    path,
  ]);
  return path;
}

let wav: string;
let m4a: string;
let webmWithoutDuration: string;

beforeAll(async () => {
  requireBuiltUi();
  site = await serveFolder(distDir);
  wav = tone("tone.wav", ["-ac", "2"]);
  m4a = tone("tone.m4a", ["-c:a", "aac"]);
  // Written to a pipe, the WebM file carries no duration (like a browser recorder's output).
  webmWithoutDuration = join(fixtures, "nodur.webm");
  nodeFs.writeFileSync(
    webmWithoutDuration,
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
  );
});
afterAll(async () => {
  await site?.close();
  nodeFs.rmSync(fixtures, { recursive: true, force: true });
});
afterEach(async () => {
  await desktop?.browser.close();
  desktop = undefined;
  for (const home of homes.splice(0)) nodeFs.rmSync(home, { recursive: true, force: true });
  expect(pageErrors).toEqual([]);
});

/** A data folder in a fresh home; `prepare` lays out its recordings before the window opens. */
async function openWindow(prepare: (at: (path: string) => string) => void | Promise<void>) {
  const home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-column-"));
  homes.push(home);
  dataRoot = join(home, "Data");
  nodeFs.mkdirSync(dataRoot);
  const platform = createNodePlatform(home);
  await createLibrary(platform).settings.setDataRoot(dataRoot);
  await prepare((path) => join(dataRoot, path));
  pageErrors = [];
  desktop = await openNodeBackedDesktop(`${site.url}/index.html`, platform);
  desktop.page.on("pageerror", (error) => pageErrors.push(error.message));
  await desktop.page.getByTestId("recordings-column").waitFor();
  return desktop.page;
}

/** Waits for a value under a busy machine's pace. */
const poll = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 15_000 });

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Makes recording folders one after another (creation times apart), with their files. */
async function recordings(
  at: (path: string) => string,
  folders: Record<string, Record<string, string>>,
) {
  for (const [name, files] of Object.entries(folders)) {
    nodeFs.mkdirSync(at(name), { recursive: true });
    for (const [file, source] of Object.entries(files)) {
      if (source.startsWith("/")) nodeFs.copyFileSync(source, at(`${name}/${file}`));
      else nodeFs.writeFileSync(at(`${name}/${file}`), source);
    }
    await sleep(15);
  }
}

const rows = (page: Page) => page.locator(".recording-item");
const row = (page: Page, id: string) => page.locator(`.recording-item[data-recording="${id}"]`);
const names = (page: Page) => page.locator(".recording-item .recording-name").allInnerTexts();
const toast = (page: Page, title: string) =>
  page.getByRole("status").filter({ hasText: title }).first();
/** Waits until a toast with the title has been shown, even if it is gone again. */
const toastShown = (page: Page, title: string) =>
  poll(() =>
    page.evaluate(
      (wanted) =>
        (window as unknown as { __toastsSeen: string[] }).__toastsSeen.some((text) =>
          text.includes(wanted),
        ),
      title,
    ),
  ).toBe(true);

async function positionOf(player: Locator): Promise<number> {
  return player.locator("audio").evaluate((audio: HTMLAudioElement) => audio.currentTime);
}

describe("library column", () => {
  it("lists recordings newest first, without the projects folder, with their actions", async () => {
    const page = await openWindow(async (at) => {
      nodeFs.mkdirSync(at("Проекты/Клиент"), { recursive: true });
      nodeFs.writeFileSync(at("speakers.json"), "{}");
      nodeFs.mkdirSync(at(".hidden"));
      await recordings(at, {
        "24.12.2024T12:00": { "audio.m4a": m4a, "meta.json": '{"duration":725.4}' },
        "Только текст": { "Только текст.txt": "[00:01] Speaker A:\nПривет мир\n" },
        "26.05.2026T13:34": { "audio.wav": wav, "26.05.2026T13:34.txt": "текст" },
      });
    });
    await poll(() => names(page)).toEqual([
      "26.05.2026 13:34",
      "Только текст",
      "24.12.2024 12:00 (12:05)",
    ]);
    const newest = row(page, "26.05.2026T13:34");
    expect(await newest.getByRole("button", { name: "Play" }).count()).toBe(1);
    expect(await newest.getByRole("button", { name: "Текст" }).count()).toBe(1);
    expect(await newest.getByRole("button", { name: "Транскриб." }).count()).toBe(0);
    const textOnly = row(page, "Только текст");
    expect(await textOnly.getByRole("button", { name: "Play" }).count()).toBe(0);
    expect(await row(page, "24.12.2024T12:00").getByRole("button", { name: "Текст" }).count()).toBe(
      0,
    );

    // The transcript box: text, word count, and closing again.
    await textOnly.getByRole("button", { name: "Текст" }).click();
    const box = page.getByTestId("transcript-box");
    await poll(() => box.locator("textarea").inputValue()).toContain("Привет мир");
    nodeFs.mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: join(screenshotDir, "library-column.png"), fullPage: true });
    expect(await box.getByText("5 слов").count()).toBe(1);
    await textOnly.getByRole("button", { name: "Скрыть" }).click();
    await poll(() => box.count()).toBe(0);

    // Reveal asks the platform's opener for the recording folder.
    await newest.getByRole("button", { name: "Открыть в Finder" }).click();
    await poll(() =>
      desktop!.platform.shell.calls.filter((call) => call.program === "open"),
    ).toEqual([{ program: "open", args: [join(dataRoot, "26.05.2026T13:34")] }]);
  });

  it("shows the empty and the nothing-found cases", async () => {
    const page = await openWindow(() => {});
    await page.getByText("Нет сохраненных записей").waitFor();
    nodeFs.mkdirSync(join(dataRoot, "26.05.2026T12:00"));
    await page.getByRole("button", { name: "Обновить" }).click();
    await poll(() => rows(page).count()).toBe(1);
    await page.getByPlaceholder("Поиск...").fill("xyz");
    await page.getByText("Ничего не найдено").waitFor();
    // 2612 only through the ordered walk, 05.2026 by containment.
    await page.getByPlaceholder("Поиск...").fill("2612");
    await poll(() => rows(page).count()).toBe(1);
    await page.getByPlaceholder("Поиск...").fill("05.2026");
    await poll(() => rows(page).count()).toBe(1);
  });

  it("shows 30 rows at first and 30 more near the end; typing starts over at 30", async () => {
    const page = await openWindow((at) => {
      for (let index = 0; index < 47; index += 1)
        nodeFs.mkdirSync(at(`Запись ${String(index).padStart(2, "0")}`));
    });
    await poll(() => rows(page).count()).toBe(30);
    const more = page.getByTestId("more-line");
    expect(await more.innerText()).toBe("Показано 30 из 47 — прокрутите для загрузки");
    await page
      .getByTestId("recordings-list")
      .evaluate((list) => list.scrollTo(0, list.scrollHeight));
    await poll(() => rows(page).count()).toBe(47);
    expect(await more.count()).toBe(0);
    await page.getByPlaceholder("Поиск...").fill("Запись");
    await poll(() => rows(page).count()).toBe(30);
    expect(await more.innerText()).toBe("Показано 30 из 47 — прокрутите для загрузки");
  });

  it("plays WAV and M4A recordings; the position moves", async () => {
    const page = await openWindow((at) =>
      recordings(at, {
        "01.01.2026T10:00": { "audio.wav": wav },
        "01.01.2026T11:00": { "audio.m4a": m4a },
      }),
    );
    for (const id of ["01.01.2026T10:00", "01.01.2026T11:00"]) {
      await row(page, id).getByRole("button", { name: "Play" }).click();
      const player = page.getByTestId("audio-player");
      await poll(() => positionOf(player)).toBeGreaterThan(0.3);
      expect(await player.getByTestId("player-time").innerText()).toMatch(/^0:0\d \/ 0:04$/);
      expect(await page.getByTestId("audio-player").count()).toBe(1);
    }
    await page.getByRole("button", { name: "Close" }).click();
    await poll(() => page.getByTestId("audio-player").count()).toBe(0);
  });

  it("plays audio without a duration after the end-seek and stores the duration it found", async () => {
    const page = await openWindow((at) =>
      recordings(at, { "Без длины": { "audio.webm": webmWithoutDuration } }),
    );
    await row(page, "Без длины").getByRole("button", { name: "Play" }).click();
    const player = page.getByTestId("audio-player");
    await poll(() => positionOf(player)).toBeGreaterThan(0.3);
    await poll(() => {
      try {
        return JSON.parse(nodeFs.readFileSync(join(dataRoot, "Без длины/meta.json"), "utf8")) as {
          duration: number;
        };
      } catch {
        return null;
      }
    }).toMatchObject({ duration: expect.closeTo(4, 0) as number });
    expect(await player.getByTestId("player-time").innerText()).toMatch(/ \/ 0:0[34]$/);

    // The next playback takes the stored duration at once.
    await page.getByRole("button", { name: "Close" }).click();
    await row(page, "Без длины").getByRole("button", { name: "Play" }).click();
    await poll(() => player.getByTestId("player-time").innerText()).toMatch(/ \/ 0:0[34]$/);
  });

  it("renames with the transcript and the label links, and refuses a taken name", async () => {
    const page = await openWindow(async (at) => {
      await recordings(at, {
        Другая: { "audio.wav": wav },
        "26.05.2026T13:34": { "audio.wav": wav, "26.05.2026T13:34.txt": "текст записи" },
      });
      nodeFs.mkdirSync(at("Проекты/Клиент"), { recursive: true });
      nodeFs.symlinkSync(at("26.05.2026T13:34"), at("Проекты/Клиент/26.05.2026T13:34"));
    });
    const entry = row(page, "26.05.2026T13:34");
    await entry.locator(".label-pill").filter({ hasText: "Клиент" }).waitFor();

    // Onto another recording's name: refused, the field stays, nothing is lost.
    await entry.getByRole("button", { name: "Переименовать" }).click();
    const field = entry.getByRole("textbox", { name: "Новое название" });
    await field.fill("Другая");
    await field.press("Enter");
    await toast(page, "Ошибка переименования").waitFor();
    expect(await field.count()).toBe(1);
    expect(nodeFs.readdirSync(join(dataRoot, "Другая"))).toEqual(["audio.wav"]);

    // A blank name does nothing.
    await field.fill("   ");
    await field.press("Enter");
    expect(nodeFs.existsSync(join(dataRoot, "26.05.2026T13:34"))).toBe(true);

    await field.fill("  Созвон с клиентом ");
    await field.press("Enter");
    await toast(page, "Переименовано").waitFor();
    const renamed = row(page, "Созвон с клиентом");
    await renamed.waitFor();
    expect(nodeFs.readdirSync(join(dataRoot, "Созвон с клиентом")).sort()).toEqual([
      "audio.wav",
      "Созвон с клиентом.txt",
    ]);
    expect(nodeFs.readdirSync(join(dataRoot, "Проекты/Клиент"))).toEqual(["Созвон с клиентом"]);
    expect(nodeFs.realpathSync(join(dataRoot, "Проекты/Клиент/Созвон с клиентом"))).toBe(
      join(dataRoot, "Созвон с клиентом"),
    );
    await renamed.locator(".label-pill").filter({ hasText: "Клиент" }).waitFor();
    await renamed.getByRole("button", { name: "Текст" }).click();
    await poll(() => page.getByTestId("transcript-box").locator("textarea").inputValue()).toBe(
      "текст записи",
    );
  });

  it("creates, attaches two labels at most, detaches, and deletes a labelled recording", async () => {
    const page = await openWindow(async (at) => {
      nodeFs.mkdirSync(at("Проекты/Клиент"), { recursive: true });
      await recordings(at, {
        Старая: { "audio.wav": wav },
        "26.05.2026T13:34": { "audio.wav": wav },
      });
    });
    const entry = row(page, "26.05.2026T13:34");
    const openPicker = () => entry.getByTestId("label-picker-trigger").click();
    const popover = page
      .locator(".chakra-popover__popper")
      .filter({ has: page.getByText("Создать новый") });
    await openPicker();
    await popover.getByText("Выберите ярлыки (макс. 2)").waitFor();

    // A name that exists in another letter case is refused by the picker.
    const nameField = popover.getByPlaceholder("Название...");
    await nameField.fill("клиент");
    await popover.getByText("Ярлык уже существует").waitFor();
    await nameField.press("Enter");
    expect(await nameField.inputValue()).toBe("");
    expect(nodeFs.readdirSync(join(dataRoot, "Проекты"))).toEqual(["Клиент"]);

    await popover.locator('.label-option[data-label="Клиент"]').click();
    await toast(page, "Ярлык добавлен").waitFor();
    await nameField.fill("Внутреннее");
    await nameField.press("Enter");
    await toast(page, "Ярлык создан").waitFor();
    await poll(() => entry.locator(".label-pill").allInnerTexts()).toEqual([
      "Клиент",
      "Внутреннее",
    ]);
    await nameField.fill("Третий");
    await nameField.press("Enter");
    await poll(() => popover.locator(".label-option").count()).toBe(3);
    await page.screenshot({ path: join(screenshotDir, "label-picker.png") });
    // Two attached: the third row is disabled and "+" is gone.
    expect(
      await popover.locator('.label-option[data-label="Третий"]').getAttribute("aria-disabled"),
    ).toBe("true");
    await popover.locator('.label-option[data-label="Третий"]').click();
    expect(await entry.getByRole("button", { name: "Добавить ярлык" }).count()).toBe(0);
    await page.keyboard.press("Escape");
    for (const label of ["Клиент", "Внутреннее"]) {
      expect(nodeFs.realpathSync(join(dataRoot, "Проекты", label, "26.05.2026T13:34"))).toBe(
        join(dataRoot, "26.05.2026T13:34"),
      );
    }
    expect(nodeFs.readdirSync(join(dataRoot, "Проекты/Третий"))).toEqual([]);

    // Detaching one with its ×.
    await entry.getByRole("button", { name: "Снять ярлык Внутреннее" }).click();
    await toast(page, "Ярлык снят").waitFor();
    expect(nodeFs.readdirSync(join(dataRoot, "Проекты/Внутреннее"))).toEqual([]);
    await entry.getByRole("button", { name: "Добавить ярлык" }).waitFor();

    // The label filter shows only recordings carrying the label.
    await page.getByTestId("label-filter").click();
    await page.getByRole("menuitem", { name: "Клиент" }).click();
    await poll(() => rows(page).count()).toBe(1);
    await page.getByTestId("label-filter").click();
    await page.getByRole("menuitem", { name: "Все ярлыки" }).click();
    await poll(() => rows(page).count()).toBe(2);

    // Deleting removes the links and the folder.
    await entry.getByRole("button", { name: "Добавить ярлык" }).click();
    await popover.locator('.label-option[data-label="Третий"]').click();
    await poll(() => entry.locator(".label-pill").count()).toBe(2);
    await page.keyboard.press("Escape");
    await entry.getByRole("button", { name: "Удалить" }).click();
    const dialog = page.getByTestId("delete-dialog");
    await dialog.getByText("Подтверждение удаления").waitFor();
    expect(await dialog.innerText()).toContain("Удалить запись 26.05.2026 13:34?");
    await dialog.getByRole("button", { name: "Удалить" }).click();
    await toast(page, "Запись удалена").waitFor();
    expect(await toast(page, "Запись удалена").innerText()).toContain(
      'Запись "26.05.2026T13:34" удалена из Google Drive',
    );
    expect(nodeFs.existsSync(join(dataRoot, "26.05.2026T13:34"))).toBe(false);
    expect(nodeFs.readdirSync(join(dataRoot, "Проекты/Клиент"))).toEqual([]);
    expect(nodeFs.readdirSync(join(dataRoot, "Проекты/Третий"))).toEqual([]);
    await poll(() => rows(page).count()).toBe(1);
  });

  it("reports each failure with its toast and keeps the rest usable", async () => {
    // No data folder on disk: the list cannot be read.
    let page = await openWindow((at) => nodeFs.rmSync(at(""), { recursive: true }));
    await toastShown(page, "Ошибка загрузки записей");
    await page.getByText("Нет сохраненных записей").waitFor();
    await desktop!.browser.close();

    // A file where the projects folder belongs: the labels cannot be read; the list can.
    page = await openWindow(async (at) => {
      nodeFs.writeFileSync(at("Проекты"), "not a folder");
      await recordings(at, { Одна: {} });
    });
    await toastShown(page, "Ошибка загрузки ярлыков");
    await poll(() => rows(page).count()).toBe(1);
    await desktop!.browser.close();

    page = await openWindow(async (at) => {
      nodeFs.mkdirSync(at("Проекты/Клиент"), { recursive: true });
      await recordings(at, {
        "Не звук": { "audio.wav": "not audio at all" },
        Пропавшая: { "audio.wav": wav, "Пропавшая.txt": "текст" },
      });
    });
    await poll(() => rows(page).count()).toBe(2);

    await row(page, "Не звук").getByRole("button", { name: "Play" }).click();
    await toast(page, "Ошибка воспроизведения").waitFor();
    await poll(() => page.getByTestId("audio-player").count()).toBe(0);

    // Files and label folders that vanish or change behind the window's back.
    nodeFs.rmSync(join(dataRoot, "Пропавшая/audio.wav"));
    nodeFs.rmSync(join(dataRoot, "Пропавшая/Пропавшая.txt"));
    nodeFs.rmdirSync(join(dataRoot, "Проекты/Клиент"));
    nodeFs.writeFileSync(join(dataRoot, "Проекты/Клиент"), "not a folder");
    const gone = row(page, "Пропавшая");
    await gone.getByRole("button", { name: "Play" }).click();
    await toast(page, "Ошибка загрузки аудио").waitFor();
    await gone.getByRole("button", { name: "Текст" }).click();
    await toast(page, "Ошибка загрузки").waitFor();
    expect(await page.getByTestId("transcript-box").count()).toBe(0);
    await gone.getByTestId("label-picker-trigger").click();
    await page.locator('.label-option[data-label="Клиент"]').click();
    await toast(page, "Ошибка изменения ярлыка").waitFor();
    expect(await gone.locator(".label-pill").count()).toBe(0);

    // A dialog whose code cannot be loaded says so, and the rest of the window goes on working.
    await page.route(/\/DeleteDialog-[\w-]+\.js$/, (route) => route.abort());
    await gone.getByRole("button", { name: "Удалить" }).click();
    await toastShown(page, "Не удалось загрузить часть окна");
    expect(await page.getByTestId("delete-dialog").count()).toBe(0);
    await page.getByPlaceholder("Поиск...").fill("Пропав");
    await poll(() => names(page)).toEqual(["Пропавшая"]);
  });
});
