// Figures of the library column in the real desktop window (`orvane`, ORVANE_BINARY), over its
// own file services, driven by raw CDP. Run inside tools/with-test-env with Node's WebSocket:
//
//   NODE_OPTIONS=--experimental-websocket ORVANE_BINARY=build/host/orvane \
//     [ORVANE_REFERENCE_BINARY=other/orvane] \
//     npx vite-node bench/library-column-desktop.ts [recordings=2000] [runs=3] [all|list|play]
//
// With a reference binary (another build, e.g. of the main branch) every figure is taken for both
// builds in the same invocation, alternating run by run, and printed side by side with the ratio
// build / reference.
//
// - first rows with N recordings: from the window first on screen (its performance mark) and from
//   starting the program; after a reload of the page, from the window shown and from navigation
//   start;
// - the host's CPU (% of one core, per second) and memory (proportional set size) while it lists
//   and for 60 s after the first rows, against the same build idle on an empty data folder: when
//   the host is first idle (a 5-second window under 2 % of a core), its peak and its memory at
//   the end (first run only);
// - filtering per keystroke (every run): typing into the search field until the page is laid out, and until
//   the list has settled on the result, beside the bare filter over the same names;
// - "Play" to sound for a 60-minute M4A recording (orvane-bench-3600s.m4a in the temporary
//   folder, made once with ffmpeg) and for a 10-second one, through the window's own path (a
//   stream of the file served by the host): the growth of the JS heap and of the memory of each
//   of the program's processes (anonymous and file-backed pages apart), so that what grows with
//   the file stands apart from what any playback costs.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as nodePath from "node:path";
import { pathToFileURL } from "node:url";
import { cpuTicks, processRole, processTree, pssParts } from "../test-support/processMemory";
import { makeToneRecording } from "../test-support/toneRecording";

const recordings = Number(process.argv[2] ?? 2000);
const runs = Number(process.argv[3] ?? 3);
/** "list" leaves out playback, "play" everything else. */
const parts = process.argv[4] ?? "all";
const builds = [
  { name: "build", binary: process.env.ORVANE_BINARY },
  { name: "reference", binary: process.env.ORVANE_REFERENCE_BINARY },
].filter((build): build is { name: string; binary: string } => build.binary !== undefined);
const repository = nodePath.resolve(import.meta.dirname, "../..");
const MB = 1024 * 1024;
const AFTER_FIRST_ROWS_MS = 60_000;
const IDLE_SHARE = 0.02;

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
type Figures = Record<string, number[]>;

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const percentile = (values: number[], share: number) =>
  [...values].sort((a, b) => a - b)[
    Math.min(values.length - 1, Math.floor(values.length * share))
  ] ?? NaN;
const format = (value: number, digits = 1) => value.toFixed(digits);
const two = (value: number) => String(value).padStart(2, "0");
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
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

/** Kinds of pages in a process's memory, as the benchmark prints them. */
const KINDS = { anon: "anonymous", file: "file-backed", shmem: "shared memory" } as const;
type Kind = keyof typeof KINDS;
type Pages = Record<Kind, number>;
const NO_PAGES: Pages = { anon: 0, file: 0, shmem: 0 };

/** Proportional set size of the program's processes by role and kind of page, in bytes. */
function memoryByRole(hostPid: number): Map<string, Pages> {
  const roles = new Map<string, Pages>();
  for (const pid of processTree([hostPid])) {
    const role = processRole(pid, hostPid);
    const pages = pssParts(pid);
    const sum = roles.get(role) ?? NO_PAGES;
    roles.set(role, {
      anon: sum.anon + pages.anon,
      file: sum.file + pages.file,
      shmem: sum.shmem + pages.shmem,
    });
  }
  return roles;
}

const treePss = (hostPid: number) =>
  processTree([hostPid]).reduce((sum, pid) => sum + pssParts(pid).pss, 0);

async function heapMegabytes(cdp: CdpPage): Promise<number> {
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  return usedSize / MB;
}

/** Page time of the window's first-shown mark, once it is set. */
const WINDOW_SHOWN = `performance.getEntriesByName("orvane-window-shown")[0]?.startTime`;

/**
 * Page time at which the first row is in the document: watched from the moment the page answers,
 * so that rows drawn before the first poll are still timed to the mutation that drew them.
 */
const FIRST_ROW_AT = `new Promise((resolve) => {
  const found = () => document.querySelector(".recording-item") !== null;
  if (found()) return resolve(performance.now());
  new MutationObserver((_, observer) => {
    if (!found()) return;
    observer.disconnect();
    resolve(performance.now());
  }).observe(document, { childList: true, subtree: true });
})`;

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

/** The host's CPU share of one core per second and the tree's memory, sampled until stopped. */
function sampleHost(hostPid: number) {
  const samples: { at: number; cpu: number; hostPss: number; treePss: number }[] = [];
  let ticks = cpuTicks(hostPid);
  let last = Date.now();
  const timer = setInterval(() => {
    const now = Date.now();
    const nowTicks = cpuTicks(hostPid);
    samples.push({
      at: now,
      cpu: (nowTicks - ticks) / 100 / ((now - last) / 1000),
      hostPss: pssParts(hostPid).pss,
      treePss: treePss(hostPid),
    });
    ticks = nowTicks;
    last = now;
  }, 1000);
  return {
    samples,
    stop: () => clearInterval(timer),
  };
}

/** Seconds from `from` to the start of the first 5-second window in which the host was idle. */
function idleAfter(
  samples: { at: number; cpu: number }[],
  from: number,
  window = 5,
): number | undefined {
  const after = samples.filter((sample) => sample.at >= from);
  for (let end = window; end <= after.length; end += 1) {
    const share = after.slice(end - window, end).reduce((sum, s) => sum + s.cpu, 0) / window;
    if (share < IDLE_SHARE) return Math.max(0, after[end - window]!.at - 1000 - from) / 1000;
  }
  return undefined;
}

async function main() {
  if (builds[0]?.name !== "build") throw new Error("set ORVANE_BINARY to a built orvane");
  const support = pathToFileURL(nodePath.join(repository, "host/tests/support/host.mjs")).href;
  const { startHost } = (await import(support)) as {
    startHost(binary: string, env: Record<string, string>): Promise<RunningHost>;
  };
  const work = mkdtempSync(nodePath.join(tmpdir(), "orvane-column-desktop-bench-"));
  const homeOf = (name: string) => {
    const home = nodePath.join(work, name);
    return {
      HOME: home,
      XDG_CONFIG_HOME: nodePath.join(home, ".config"),
      XDG_DATA_HOME: nodePath.join(home, ".local/share"),
      XDG_CACHE_HOME: nodePath.join(home, ".cache"),
    };
  };
  const library = homeOf("library");
  const empty = homeOf("empty");
  const start = async (binary: string, env = library) => {
    const host = await startHost(binary, env);
    await host.cdp.send("Runtime.enable");
    return host;
  };
  const evaluateAwaiting = async (cdp: CdpPage, expression: string, userGesture = false) => {
    const answer = (await cdp.send("Runtime.evaluate", {
      expression,
      awaitPromise: true,
      returnByValue: true,
      userGesture,
    })) as { result: { value: unknown } };
    return answer.result.value;
  };
  /** Page times of the window shown and the first row, for the document now loading. */
  const firstRows = async (cdp: CdpPage) => {
    let firstRow: number | undefined;
    for (let attempt = 0; firstRow === undefined && attempt < 3000; attempt += 1) {
      try {
        firstRow = (await evaluateAwaiting(cdp, FIRST_ROW_AT)) as number;
      } catch {
        await sleep(10); // no document to evaluate in yet
      }
    }
    const shown = (await cdp.waitFor(WINDOW_SHOWN, 60_000)) as number;
    const origin = (await cdp.evaluate("performance.timeOrigin")) as number;
    return { firstRow: firstRow!, shown, origin };
  };

  try {
    const dataRoot = nodePath.join(library.HOME, "Data");
    prepareDataFolder(dataRoot);
    const emptyRoot = nodePath.join(empty.HOME, "Data");
    mkdirSync(emptyRoot, { recursive: true });
    // The configuration folder is the program's own: learn it once, then start configured.
    let host = await start(builds[0].binary);
    await host.cdp.waitFor("window.__orvane?.path !== undefined", 30_000);
    const configDir = (await host.cdp.evaluate("window.__orvane.path.appConfigDir()")) as string;
    await host.stop();
    const configure = (home: string, root: string) => {
      const folder = nodePath.join(home, nodePath.relative(library.HOME, configDir));
      mkdirSync(folder, { recursive: true });
      writeFileSync(nodePath.join(folder, "config.json"), JSON.stringify({ dataRoot: root }));
    };
    configure(library.HOME, dataRoot);
    configure(empty.HOME, emptyRoot);
    console.log(
      `${recordings} recordings, ${runs} runs, real desktop window: ${builds.map((b) => `${b.name} ${b.binary}`).join("; ")}`,
    );
    console.log(`load at start: ${execFileSync("uptime").toString().trim()}`);

    const figures = new Map<string, Figures>(builds.map((build) => [build.name, {}]));
    const record = (build: string, name: string, value: number | undefined) => {
      if (value === undefined) return;
      const table = figures.get(build)!;
      (table[name] ??= []).push(value);
    };

    for (const build of parts === "play" ? [] : builds) {
      host = await start(build.binary, empty);
      await host.cdp.waitFor(
        "document.querySelector('[data-testid=recordings-column]') !== null",
        60_000,
      );
      await sleep(10_000);
      const began = cpuTicks(host.child.pid);
      await sleep(5_000);
      record(
        build.name,
        "idle host on an empty data folder: CPU %",
        (cpuTicks(host.child.pid) - began) / 5,
      );
      record(
        build.name,
        "idle host on an empty data folder: host MB",
        pssParts(host.child.pid).pss / MB,
      );
      record(
        build.name,
        "idle host on an empty data folder: all processes MB",
        treePss(host.child.pid) / MB,
      );
      await host.stop();
    }

    const bare = bareFilterTimes(
      Array.from({ length: recordings }, (_, index) => nameAt(index, " ")),
    );
    for (let run = 0; run < (parts === "play" ? 0 : runs); run += 1) {
      for (const build of builds) {
        host = await start(build.binary);
        const sampler = run === 0 ? sampleHost(host.child.pid) : null;
        const atStart = await firstRows(host.cdp);
        const firstRowAt = atStart.origin + atStart.firstRow;
        record(build.name, "window shown to first rows", atStart.firstRow - atStart.shown);
        record(build.name, "program start to first rows", firstRowAt - host.startedAt);
        if (sampler) {
          await sleep(Math.max(0, firstRowAt + AFTER_FIRST_ROWS_MS - Date.now()));
          sampler.stop();
          const during = sampler.samples.filter((sample) => sample.at <= firstRowAt + 1000);
          const after = sampler.samples.at(-1)!;
          record(
            build.name,
            "host idle (5 s under 2 %) from, s after first rows",
            idleAfter(sampler.samples, firstRowAt),
          );
          record(
            build.name,
            "host CPU % until first rows, peak",
            Math.max(...during.map((s) => s.cpu * 100)),
          );
          record(
            build.name,
            "host CPU % in the last 10 s",
            sampler.samples.slice(-10).reduce((sum, s) => sum + s.cpu * 100, 0) / 10,
          );
          record(
            build.name,
            "host MB, peak",
            Math.max(...sampler.samples.map((s) => s.hostPss)) / MB,
          );
          record(build.name, "host MB 60 s after first rows", after.hostPss / MB);
          record(build.name, "all processes MB 60 s after first rows", after.treePss / MB);
        }
        await host.cdp.send("Page.reload");
        const reloaded = await firstRows(host.cdp);
        record(
          build.name,
          "after a reload: window shown to first rows",
          reloaded.firstRow - reloaded.shown,
        );
        record(build.name, "after a reload: navigation to first rows", reloaded.firstRow);
        const { typed, settled } = (await host.cdp.evaluate(KEYSTROKES)) as {
          typed: number[];
          settled: number[];
        };
        record(build.name, "keystroke to laid-out page p90", percentile(typed, 0.9));
        record(build.name, "keystroke to laid-out page median", median(typed));
        record(build.name, "keystroke to the list settled p90", percentile(settled, 0.9));
        await host.stop();
      }
    }
    record(builds[0].name, "bare filter median", median(bare));

    if (parts !== "list") {
      for (const minutes of [60, 1 / 6]) {
        const seconds = Math.round(minutes * 60);
        const made = nodePath.join(tmpdir(), `orvane-bench-${seconds}s.m4a`);
        if (!existsSync(made)) {
          makeToneRecording(made, seconds);
        }
        const folder = `Длинная ${seconds}`;
        mkdirSync(nodePath.join(dataRoot, folder), { recursive: true });
        copyFileSync(made, nodePath.join(dataRoot, folder, "audio.m4a"));
      }
      const play = async (binary: string, folder: string) => {
        const running = await start(binary);
        try {
          const row = `document.querySelector('.recording-item[data-recording="${folder}"]')`;
          await running.cdp.waitFor(`${row} !== null`, 300_000);
          await sleep(3000);
          const heapBefore = await heapMegabytes(running.cdp);
          const before = memoryByRole(running.child.pid);
          const toSound = (await evaluateAwaiting(
            running.cdp,
            `(async () => {
              const began = performance.now();
              const button = [...${row}.querySelectorAll("button")].find((b) => b.textContent.trim() === "Play");
              button.click();
              for (;;) {
                const audio = document.querySelector('[data-testid=audio-player] audio');
                if (audio && audio.currentTime > 0) return performance.now() - began;
                await new Promise((resolve) => setTimeout(resolve, 10));
              }
            })()`,
            true,
          )) as number;
          await sleep(3000);
          const after = memoryByRole(running.child.pid);
          const growth = new Map<string, Pages>();
          for (const role of new Set([...before.keys(), ...after.keys()])) {
            const was = before.get(role) ?? NO_PAGES;
            const is = after.get(role) ?? NO_PAGES;
            growth.set(role, {
              anon: is.anon - was.anon,
              file: is.file - was.file,
              shmem: is.shmem - was.shmem,
            });
          }
          return { toSound, heap: (await heapMegabytes(running.cdp)) - heapBefore, growth };
        } finally {
          await running.stop();
        }
      };
      for (let run = 0; run < Math.min(runs, 2); run += 1) {
        for (const build of builds) {
          for (const [label, folder] of [
            ["60-minute", "Длинная 3600"],
            ["10-second", "Длинная 10"],
          ] as const) {
            const played = await play(build.binary, folder);
            const grown = [...played.growth.values()];
            const anonymous = grown.reduce((sum, pages) => sum + pages.anon + pages.shmem, 0);
            const fileBacked = grown.reduce((sum, pages) => sum + pages.file, 0);
            record(build.name, `Play ${label} M4A: to sound`, played.toSound);
            record(
              build.name,
              `Play ${label} M4A: all processes, anonymous and shared MB`,
              anonymous / MB,
            );
            record(build.name, `Play ${label} M4A: all processes, file-backed MB`, fileBacked / MB);
            record(build.name, `Play ${label} M4A: JS heap MB`, played.heap);
            for (const [role, pages] of played.growth) {
              for (const kind of Object.keys(KINDS) as Kind[]) {
                record(
                  build.name,
                  `Play ${label} M4A: ${role} ${KINDS[kind]} MB`,
                  pages[kind] / MB,
                );
              }
            }
          }
        }
      }
    }

    console.log(`load at end: ${execFileSync("uptime").toString().trim()}`);
    const names = [...new Set(builds.flatMap((build) => Object.keys(figures.get(build.name)!)))];
    const width = Math.max(...names.map((name) => name.length));
    console.log(
      `${"median (ms unless named)".padEnd(width)}  ${builds.map((b) => b.name.padStart(10)).join("  ")}${builds.length > 1 ? "       ratio" : ""}   runs`,
    );
    for (const name of names) {
      const values = builds.map((build) => figures.get(build.name)![name] ?? []);
      const medians = values.map((list) => (list.length ? median(list) : NaN));
      const ratio =
        builds.length > 1 ? `  ${format(medians[0]! / medians[1]!, 2).padStart(10)}` : "";
      const shown = values.map((list) => list.map((v) => format(v, 0)).join("/")).join(" | ");
      console.log(
        `${name.padEnd(width)}  ${medians.map((m) => format(m, 1).padStart(10)).join("  ")}${ratio}   ${shown}`,
      );
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
