// Figures of the library column in Chromium over the Node library services (real folders):
// - start to first rows with N recordings, beside the store's own reading of the list in the
//   same page (the reference);
// - filtering per keystroke: typing into the search field until the list is updated and laid
//   out, beside the bare filter over the same entries (the reference);
// - "Play" to sound for a 60-minute M4A recording through the data-URL path, with the page's
//   memory growth (JS heap and the browser's processes' resident memory), beside a Blob-URL
//   path over the same bytes (the reference).
// Run inside tools/with-test-env after building the user interface (ORVANE_UI_DIST_DIR or dist):
//
//   npx vite-node bench/library-column.ts [recordings=2000] [runs=5] [all|list]
//
// The long recording is made once with ffmpeg (about a minute and a half) and kept in the
// temporary folder as orvane-bench-60min.m4a.
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import * as nodePath from "node:path";
import type { CDPSession, Page } from "playwright-core";
import { createLibrary } from "../src/library";
import {
  createNodePlatform,
  openNodeBackedDesktop,
  type NodeBackedDesktop,
} from "../test-support/nodeBackedDesktop";
import { serveFolder } from "../test-support/staticServer";
import { makeToneRecording } from "../test-support/toneRecording";

const recordings = Number(process.argv[2] ?? 2000);
const runs = Number(process.argv[3] ?? 5);
/** "list" leaves out the long recording. */
const parts = process.argv[4] ?? "all";
const distDir = nodePath.resolve(
  process.env.ORVANE_UI_DIST_DIR ?? nodePath.join(import.meta.dirname, "..", "dist"),
);
const longRecording = nodePath.join(tmpdir(), "orvane-bench-60min.m4a");

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const percentile = (values: number[], share: number) =>
  [...values].sort((a, b) => a - b)[
    Math.min(values.length - 1, Math.floor(values.length * share))
  ] ?? NaN;
const two = (value: number) => String(value).padStart(2, "0");

function prepareDataFolder(dataRoot: string): void {
  const start = new Date(2025, 0, 1, 9, 0);
  for (let index = 0; index < recordings; index += 1) {
    const at = new Date(start.getTime() + index * 60_000);
    const name = `${two(at.getDate())}.${two(at.getMonth() + 1)}.${at.getFullYear()}T${two(at.getHours())}:${two(at.getMinutes())}`;
    const folder = nodePath.join(dataRoot, name);
    mkdirSync(folder);
    writeFileSync(nodePath.join(folder, "audio.m4a"), new Uint8Array(1024));
    writeFileSync(nodePath.join(folder, `${name}.txt`), "[00:00] Speaker A:\nДобрый день.\n");
    writeFileSync(nodePath.join(folder, "meta.json"), JSON.stringify({ duration: 60 + index }));
  }
  mkdirSync(nodePath.join(dataRoot, "Проекты", "Клиент"), { recursive: true });
}

/** Marks the moment the first row appears, from the page's own start (plain text: no helpers). */
const watchFirstRow = `
  new MutationObserver((_, observer) => {
    if (document.querySelector(".recording-item")) {
      window.__firstRowAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
`;

async function open(url: string, home: string): Promise<NodeBackedDesktop> {
  const platform = createNodePlatform(home);
  const desktop = await openNodeBackedDesktop("about:blank", platform);
  await desktop.browser.context.addInitScript({ content: watchFirstRow });
  await desktop.page.goto(url);
  return desktop;
}

async function startToFirstRows(url: string, home: string) {
  const firstRows: number[] = [];
  let desktop: NodeBackedDesktop | undefined;
  for (let run = 0; run < runs; run += 1) {
    desktop = await open(url, home);
    const { page } = desktop;
    await page.waitForFunction(
      () => (window as { __firstRowAt?: number }).__firstRowAt !== undefined,
      null,
      { timeout: 120_000 },
    );
    firstRows.push(
      await page.evaluate(() => (window as unknown as { __firstRowAt: number }).__firstRowAt),
    );
    if (run < runs - 1) await desktop.browser.close();
  }
  return { firstRows, desktop: desktop! };
}

async function keystrokes(page: Page) {
  return page.evaluate(async () => {
    const field = document.querySelector<HTMLInputElement>('input[placeholder="Поиск..."]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    const times: number[] = [];
    for (const query of ["2025", "01.2025 1", "31", "Клиент", "9:5", ""]) {
      let typed = "";
      for (const character of query.length === 0 ? [""] : [...query]) {
        typed = character === "" ? "" : typed + character;
        const began = performance.now();
        setValue.call(field, typed);
        field.dispatchEvent(new Event("input", { bubbles: true }));
        void document.body.offsetHeight; // layout of the updated list
        times.push(performance.now() - began);
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      setValue.call(field, "");
      field.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    return times;
  });
}

/** The bare filter (containment or ordered walk) over the same names, per keystroke. */
function bareFilterTimes(names: string[]): number[] {
  const times: number[] = [];
  for (const query of ["2025", "01.2025 1", "31", "Клиент", "9:5"]) {
    for (let length = 1; length <= query.length; length += 1) {
      const needle = query.slice(0, length).toLowerCase();
      const began = performance.now();
      names.filter((name) => {
        const haystack = name.toLowerCase();
        if (haystack.includes(needle)) return true;
        let consumed = 0;
        for (let index = 0; index < haystack.length && consumed < needle.length; index += 1) {
          if (haystack[index] === needle[consumed]) consumed += 1;
        }
        return consumed === needle.length;
      });
      times.push(performance.now() - began);
    }
  }
  return times;
}

/** Resident memory of this process's descendants (the browser's processes), in MB. */
function processMemory(): number {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // The process ended meanwhile.
    }
  }
  let kilobytes = 0;
  const pending = [...(children.get(process.pid) ?? [])];
  while (pending.length > 0) {
    const pid = pending.pop()!;
    pending.push(...(children.get(pid) ?? []));
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      kilobytes += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      // The process ended meanwhile.
    }
  }
  return kilobytes / 1024;
}

async function heapMegabytes(cdp: CDPSession): Promise<number> {
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  return usedSize / 1024 / 1024;
}

interface PlayFigures {
  toSound: number;
  heapGrowth: number;
  processGrowth: number;
}

/** "Play" on the long recording: the window's own data-URL path. */
async function playThroughWindow(url: string, home: string): Promise<PlayFigures> {
  const desktop = await open(url, home);
  const { page } = desktop;
  try {
    const cdp = await desktop.browser.context.newCDPSession(page);
    const memoryOf = () => processMemory();
    const row = page.locator('.recording-item[data-recording="Длинная"]');
    await row.waitFor({ timeout: 120_000 });
    const heapBefore = await heapMegabytes(cdp);
    const processBefore = await memoryOf();
    await page.evaluate(() => {
      (window as { __clicked?: number }).__clicked = performance.now();
    });
    await row.getByRole("button", { name: "Play" }).click();
    await page.waitForFunction(
      () => {
        const audio = document.querySelector<HTMLAudioElement>(
          '[data-testid="audio-player"] audio',
        );
        return audio !== null && audio.currentTime > 0;
      },
      null,
      { timeout: 120_000, polling: 10 },
    );
    const toSound = await page.evaluate(
      () => performance.now() - (window as unknown as { __clicked: number }).__clicked,
    );
    await page.waitForTimeout(1000);
    return {
      toSound,
      heapGrowth: (await heapMegabytes(cdp)) - heapBefore,
      processGrowth: (await memoryOf()) - processBefore,
    };
  } finally {
    await desktop.browser.close();
  }
}

/** The same bytes read through the same service, played from a Blob URL instead. */
async function playThroughBlob(url: string, home: string, filePath: string): Promise<PlayFigures> {
  const desktop = await open(url, home);
  const { page } = desktop;
  try {
    const cdp = await desktop.browser.context.newCDPSession(page);
    await page.locator(".recording-item").first().waitFor({ timeout: 120_000 });
    const heapBefore = await heapMegabytes(cdp);
    const processBefore = processMemory();
    const toSound = await page.evaluate(async (path) => {
      const began = performance.now();
      const fs = (
        window as unknown as {
          __orvane: { fs: { readFile(path: string): Promise<Uint8Array<ArrayBuffer>> } };
        }
      ).__orvane.fs;
      const bytes = await fs.readFile(path);
      const audio = new Audio(URL.createObjectURL(new Blob([bytes], { type: "audio/mp4" })));
      (window as { __benchAudio?: HTMLAudioElement }).__benchAudio = audio;
      await audio.play();
      while (audio.currentTime === 0) await new Promise((resolve) => setTimeout(resolve, 10));
      return performance.now() - began;
    }, filePath);
    await page.waitForTimeout(1000);
    return {
      toSound,
      heapGrowth: (await heapMegabytes(cdp)) - heapBefore,
      processGrowth: processMemory() - processBefore,
    };
  } finally {
    await desktop.browser.close();
  }
}

const format = (value: number, digits = 1) => value.toFixed(digits);

async function main() {
  if (!existsSync(nodePath.join(distDir, "index.html")))
    throw new Error(`No built user interface in ${distDir}`);
  const site = await serveFolder(distDir);
  const home = mkdtempSync(nodePath.join(tmpdir(), "orvane-column-bench-"));
  try {
    const dataRoot = nodePath.join(home, "Data");
    mkdirSync(dataRoot);
    prepareDataFolder(dataRoot);
    await createLibrary(createNodePlatform(home)).settings.setDataRoot(dataRoot);
    const url = `${site.url}/index.html`;

    console.log(`${recordings} recordings, ${runs} runs, Chromium over the Node library services`);
    const storeTimes: number[] = [];
    const library = createLibrary(createNodePlatform(home));
    for (let run = 0; run < runs; run += 1) {
      const began = performance.now();
      await library.recordings.readRecordingsList();
      storeTimes.push(performance.now() - began);
    }
    const started = await startToFirstRows(url, home);
    console.log(
      `start to first rows: median ${format(median(started.firstRows))} ms (runs: ${started.firstRows.map((v) => format(v, 0)).join(", ")}); the store's list read in Node alone: median ${format(median(storeTimes))} ms (ratio ${format(median(started.firstRows) / median(storeTimes), 1)})`,
    );

    const { page } = started.desktop;
    const typed = await keystrokes(page);
    if (process.env.ORVANE_BENCH_VERBOSE)
      console.log(typed.map((value) => format(value, 1)).join(" "));
    const names = Array.from({ length: recordings }, (_, index) => {
      const at = new Date(new Date(2025, 0, 1, 9, 0).getTime() + index * 60_000);
      return `${two(at.getDate())}.${two(at.getMonth() + 1)}.${at.getFullYear()} ${two(at.getHours())}:${two(at.getMinutes())}`;
    });
    const bare = bareFilterTimes(names);
    console.log(
      `filter per keystroke (input to laid-out list): median ${format(median(typed), 2)} ms, 90th percentile ${format(percentile(typed, 0.9), 2)} ms, max ${format(Math.max(...typed), 2)} ms over ${typed.length} keystrokes; bare filter median ${format(median(bare), 3)} ms (ratio ${format(median(typed) / median(bare), 0)})`,
    );
    await started.desktop.browser.close();

    if (parts === "list") return;
    if (!existsSync(longRecording)) {
      console.log("making the 60-minute M4A recording (once)...");
      makeToneRecording(longRecording, 3600);
    }
    mkdirSync(nodePath.join(dataRoot, "Длинная"));
    const longCopy = nodePath.join(dataRoot, "Длинная", "audio.m4a");
    copyFileSync(longRecording, longCopy);
    const size = readFileSync(longCopy).length / 1024 / 1024;
    const dataUrl = await playThroughWindow(url, home);
    const blob = await playThroughBlob(url, home, longCopy);
    console.log(`60-minute M4A (${format(size)} MB):`);
    console.log(
      `  data URL (the window's path): Play to sound ${format(dataUrl.toSound, 0)} ms, JS heap +${format(dataUrl.heapGrowth)} MB, browser processes +${format(dataUrl.processGrowth)} MB`,
    );
    console.log(
      `  Blob URL (reference):         Play to sound ${format(blob.toSound, 0)} ms, JS heap +${format(blob.heapGrowth)} MB, browser processes +${format(blob.processGrowth)} MB`,
    );
    console.log(
      `  ratio data URL / Blob URL: time ${format(dataUrl.toSound / blob.toSound, 2)}, process memory ${format(dataUrl.processGrowth / Math.max(blob.processGrowth, 1), 2)}`,
    );
  } finally {
    await site.close();
    rmSync(home, { recursive: true, force: true });
  }
}

await main();
