// Figures of the library column in the real desktop window (`orvane`, ORVANE_BINARY), over its
// own file services, driven by raw CDP. Run inside tools/with-test-env with Node's WebSocket:
//
//   NODE_OPTIONS=--experimental-websocket ORVANE_BINARY=build/host/orvane \
//     npx vite-node bench/library-column-desktop.ts [recordings=2000] [runs=3] [all|list]
//
// - start to first rows with N recordings: from starting the program, and from a reload of the
//   page (navigation start to the first row, measured in the page);
// - filtering per keystroke: typing into the search field until the page is laid out, and until
//   the list has settled on the result, beside the bare filter over the same names (the
//   reference);
// - "Play" to sound for a 60-minute M4A recording (orvane-bench-60min.m4a in the temporary
//   folder, made once with ffmpeg), through the window's own path (a stream of the file served by
//   the host), and the same bytes played from a Blob URL (the reference); the growth of the JS heap and of the resident memory
//   of the program's processes.
import { execFileSync } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import * as nodePath from "node:path";
import { pathToFileURL } from "node:url";

const recordings = Number(process.argv[2] ?? 2000);
const runs = Number(process.argv[3] ?? 3);
/** "list" leaves out the long recording. */
const parts = process.argv[4] ?? "all";
const binary = process.env.ORVANE_BINARY;
const repository = nodePath.resolve(import.meta.dirname, "../..");
const longRecording = nodePath.join(tmpdir(), "orvane-bench-60min.m4a");

interface CdpPage {
  send(method: string, params?: object): Promise<unknown>;
  evaluate(expression: string): Promise<unknown>;
  waitFor(expression: string, timeoutMs?: number): Promise<unknown>;
}
interface RunningHost {
  cdp: CdpPage;
  child: { pid: number };
  startedAt: number;
  stop(): Promise<void>;
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const percentile = (values: number[], share: number) =>
  [...values].sort((a, b) => a - b)[
    Math.min(values.length - 1, Math.floor(values.length * share))
  ] ?? NaN;
const format = (value: number, digits = 1) => value.toFixed(digits);
const two = (value: number) => String(value).padStart(2, "0");
const nameAt = (index: number, separator: string) => {
  const at = new Date(new Date(2025, 0, 1, 9, 0).getTime() + index * 60_000);
  return `${two(at.getDate())}.${two(at.getMonth() + 1)}.${at.getFullYear()}${separator}${two(at.getHours())}:${two(at.getMinutes())}`;
};

function prepareDataFolder(dataRoot: string): void {
  for (let index = 0; index < recordings; index += 1) {
    const name = nameAt(index, "T");
    const folder = nodePath.join(dataRoot, name);
    mkdirSync(folder, { recursive: true });
    writeFileSync(nodePath.join(folder, "audio.m4a"), new Uint8Array(1024));
    writeFileSync(nodePath.join(folder, `${name}.txt`), "[00:00] Speaker A:\nДобрый день.\n");
    writeFileSync(nodePath.join(folder, "meta.json"), JSON.stringify({ duration: 60 + index }));
  }
  mkdirSync(nodePath.join(dataRoot, "Проекты", "Клиент"), { recursive: true });
}

/** Resident memory of a process and its descendants, in MB. */
function treeMemory(root: number): number {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended meanwhile
    }
  }
  let kilobytes = 0;
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop()!;
    pending.push(...(children.get(pid) ?? []));
    try {
      kilobytes += Number(
        /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0,
      );
    } catch {
      // ended meanwhile
    }
  }
  return kilobytes / 1024;
}

async function heapMegabytes(cdp: CdpPage): Promise<number> {
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  return usedSize / 1024 / 1024;
}

/**
 * Per keystroke: the time until the field has taken it and the page is laid out (what typing
 * feels like), and the time until the list has settled on the result (no change to the column for
 * 50 ms; the time of its last change).
 */
const KEYSTROKES = `(async () => {
  const field = document.querySelector('input[placeholder="Поиск..."]');
  const column = document.querySelector('[data-testid=recordings-column]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  let lastChange = 0;
  const observer = new MutationObserver(() => { lastChange = performance.now(); });
  observer.observe(column, { childList: true, subtree: true, characterData: true, attributes: true });
  const typed = [];
  const settled = [];
  const settle = async (began) => {
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 10));
      if (performance.now() - Math.max(lastChange, began) > 50) return Math.max(lastChange, began) - began;
    }
  };
  for (const query of ["2025", "01.2025 1", "31", "Клиент", "9:5"]) {
    let text = "";
    for (const character of [...query]) {
      text += character;
      const began = performance.now();
      lastChange = 0;
      setValue.call(field, text);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      void document.body.offsetHeight;
      typed.push(performance.now() - began);
      settled.push(await settle(began));
    }
    setValue.call(field, "");
    field.dispatchEvent(new Event("input", { bubbles: true }));
    await settle(performance.now());
  }
  observer.disconnect();
  return { typed, settled };
})()`;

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

async function main() {
  if (!binary) throw new Error("set ORVANE_BINARY to a built orvane");
  const support = pathToFileURL(nodePath.join(repository, "host/tests/support/host.mjs")).href;
  const { startHost } = (await import(support)) as {
    startHost(binary: string, env: Record<string, string>): Promise<RunningHost>;
  };
  const home = mkdtempSync(nodePath.join(tmpdir(), "orvane-column-desktop-bench-"));
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: nodePath.join(home, ".config"),
    XDG_DATA_HOME: nodePath.join(home, ".local/share"),
    XDG_CACHE_HOME: nodePath.join(home, ".cache"),
  };
  const start = async () => {
    const host = await startHost(binary, env);
    await host.cdp.send("Runtime.enable");
    return host;
  };
  try {
    const dataRoot = nodePath.join(home, "Data");
    prepareDataFolder(dataRoot);
    // The configuration folder is the program's own: learn it once, then start configured.
    let host = await start();
    await host.cdp.waitFor("window.__orvane?.path !== undefined", 30_000);
    const configDir = (await host.cdp.evaluate("window.__orvane.path.appConfigDir()")) as string;
    await host.stop();
    mkdirSync(configDir, { recursive: true });
    writeFileSync(nodePath.join(configDir, "config.json"), JSON.stringify({ dataRoot }, null, 2));
    console.log(`${recordings} recordings, ${runs} runs, real desktop window (${binary})`);

    const fromStart: number[] = [];
    const fromReload: number[] = [];
    for (let run = 0; run < runs; run += 1) {
      host = await start();
      await host.cdp.waitFor("document.querySelector('.recording-item') !== null", 300_000);
      fromStart.push(Date.now() - host.startedAt);
      await host.cdp.send("Page.enable");
      await host.cdp.send("Page.addScriptToEvaluateOnNewDocument", {
        source: `new MutationObserver((_, o) => { if (document.querySelector(".recording-item")) { window.__firstRowAt = performance.now(); o.disconnect(); } }).observe(document, { childList: true, subtree: true });`,
      });
      await host.cdp.send("Page.reload");
      await new Promise((resolve) => setTimeout(resolve, 500));
      await host.cdp.waitFor("window.__firstRowAt !== undefined", 300_000);
      fromReload.push((await host.cdp.evaluate("window.__firstRowAt")) as number);
      if (run < runs - 1) await host.stop();
    }
    console.log(
      `start to first rows: from starting the program median ${format(median(fromStart), 0)} ms (runs: ${fromStart.map((v) => format(v, 0)).join(", ")}); from a page reload median ${format(median(fromReload), 0)} ms (runs: ${fromReload.map((v) => format(v, 0)).join(", ")})`,
    );

    const { typed, settled } = (await host.cdp.evaluate(KEYSTROKES)) as {
      typed: number[];
      settled: number[];
    };
    const bare = bareFilterTimes(
      Array.from({ length: recordings }, (_, index) => nameAt(index, " ")),
    );
    const figures = (values: number[]) =>
      `median ${format(median(values), 2)} ms, 90th percentile ${format(percentile(values, 0.9), 2)} ms, max ${format(Math.max(...values), 2)} ms`;
    console.log(
      `keystroke (input to laid-out page): ${figures(typed)} over ${typed.length} keystrokes (${typed.map((v) => format(v, 1)).join(" ")})`,
    );
    console.log(
      `keystroke to the list settled: ${figures(settled)} (${settled.map((v) => format(v, 0)).join(" ")}); bare filter median ${format(median(bare), 3)} ms`,
    );
    await host.stop();
    if (parts === "list") return;

    if (!existsSync(longRecording)) {
      console.log("making the 60-minute M4A recording (once)...");
      execFileSync("ffmpeg", [
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:duration=3600:sample_rate=48000",
        "-ac",
        "2",
        "-c:a",
        "aac",
        "-b:a",
        "128k",
        longRecording,
      ]);
    }
    mkdirSync(nodePath.join(dataRoot, "Длинная"));
    const longCopy = nodePath.join(dataRoot, "Длинная", "audio.m4a");
    copyFileSync(longRecording, longCopy);
    const size = readFileSync(longCopy).length / 1024 / 1024;

    const play = async (how: "window" | "blob") => {
      const running = await start();
      try {
        await running.cdp.waitFor(
          `document.querySelector('.recording-item[data-recording="Длинная"]') !== null`,
          300_000,
        );
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const heapBefore = await heapMegabytes(running.cdp);
        const processBefore = treeMemory(running.child.pid);
        const expression =
          how === "window"
            ? `(async () => {
                const began = performance.now();
                const button = [...document.querySelector('.recording-item[data-recording="Длинная"]').querySelectorAll("button")].find((b) => b.textContent.trim() === "Play");
                button.click();
                for (;;) {
                  const audio = document.querySelector('[data-testid=audio-player] audio');
                  if (audio && audio.currentTime > 0) return performance.now() - began;
                  await new Promise((resolve) => setTimeout(resolve, 10));
                }
              })()`
            : `(async () => {
                const began = performance.now();
                const bytes = await window.__orvane.fs.readFile(${JSON.stringify(longCopy)});
                const audio = new Audio(URL.createObjectURL(new Blob([bytes], { type: "audio/mp4" })));
                window.__benchAudio = audio;
                await audio.play();
                while (audio.currentTime === 0) await new Promise((resolve) => setTimeout(resolve, 10));
                return performance.now() - began;
              })()`;
        const result = (await running.cdp.send("Runtime.evaluate", {
          expression,
          awaitPromise: true,
          returnByValue: true,
          userGesture: true,
        })) as {
          result: { value: number };
        };
        await new Promise((resolve) => setTimeout(resolve, 1000));
        return {
          toSound: result.result.value,
          heap: (await heapMegabytes(running.cdp)) - heapBefore,
          memory: treeMemory(running.child.pid) - processBefore,
        };
      } finally {
        await running.stop();
      }
    };
    const viaWindow = await play("window");
    const viaBlob = await play("blob");
    console.log(`60-minute M4A (${format(size)} MB):`);
    console.log(
      `  the window's path:     Play to sound ${format(viaWindow.toSound, 0)} ms, JS heap +${format(viaWindow.heap)} MB, program's processes +${format(viaWindow.memory)} MB`,
    );
    console.log(
      `  Blob URL (reference): Play to sound ${format(viaBlob.toSound, 0)} ms, JS heap +${format(viaBlob.heap)} MB, program's processes +${format(viaBlob.memory)} MB`,
    );
    console.log(
      `  ratio window / Blob URL: time ${format(viaWindow.toSound / viaBlob.toSound, 2)}, process memory ${format(viaWindow.memory / Math.max(viaBlob.memory, 1), 2)}`,
    );
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

await main();
