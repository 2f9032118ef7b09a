// The library column of the real desktop window (`orvane`, ORVANE_BINARY) on a data folder of
// 2,000 recordings, driven over its DevTools endpoint with raw CDP. Skipped without
// ORVANE_BINARY.
//
// Once the list is shown the program has nothing left to do: its processes fall idle and their
// memory stays bounded, also after a reload of the page. The limits are generous on purpose
// (shared, loaded machines): they catch work that never ends, not work that is slow.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const binary = process.env.ORVANE_BINARY;
const repository = resolve(__dirname, "../..");
const RECORDINGS = 2000;

interface CdpPage {
  send(method: string, params?: object): Promise<unknown>;
  evaluate(expression: string): Promise<unknown>;
  waitFor(expression: string, timeoutMs?: number): Promise<unknown>;
}
interface RunningHost {
  cdp: CdpPage;
  child: { pid: number };
  stop(): Promise<void>;
}

let host: RunningHost;
let home: string;
let dataRoot: string;

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const two = (value: number) => String(value).padStart(2, "0");

/** Default names one minute apart, 01.01.2025T09:00 onwards. */
function recordingName(index: number): string {
  const at = new Date(new Date(2025, 0, 1, 9, 0).getTime() + index * 60_000);
  return `${two(at.getDate())}.${two(at.getMonth() + 1)}.${at.getFullYear()}T${two(at.getHours())}:${two(at.getMinutes())}`;
}

function prepareDataFolder(): void {
  for (let index = 0; index < RECORDINGS; index += 1) {
    const name = recordingName(index);
    const folder = join(dataRoot, name);
    nodeFs.mkdirSync(folder, { recursive: true });
    nodeFs.writeFileSync(join(folder, "audio.m4a"), new Uint8Array(1024));
    nodeFs.writeFileSync(join(folder, `${name}.txt`), "[00:00] Speaker A:\nДобрый день.\n");
    nodeFs.writeFileSync(join(folder, "meta.json"), JSON.stringify({ duration: 60 + index }));
  }
  nodeFs.mkdirSync(join(dataRoot, "Проекты", "Клиент"), { recursive: true });
}

/** The process and its descendants (the web engine's processes). */
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of nodeFs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(statFields(Number(entry))[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended meanwhile
    }
  }
  const tree: number[] = [];
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop()!;
    tree.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

/** The fields of /proc/PID/stat after the command name: [state, ppid, ...]. */
function statFields(pid: number): string[] {
  const stat = nodeFs.readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

const CLOCK_TICKS_PER_SECOND = 100;

/** CPU time (user + system) of a process in seconds; 0 once it has ended. */
function cpuSeconds(pid: number): number {
  try {
    const fields = statFields(pid);
    return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS_PER_SECOND;
  } catch {
    return 0;
  }
}

function residentMegabytes(pid: number): number {
  try {
    const status = nodeFs.readFileSync(`/proc/${pid}/status`, "utf8");
    return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

interface Sample {
  /** Share of one core used by the host process over the window. */
  host: number;
  /** The same for the host with every web-engine process. */
  all: number;
  hostMegabytes: number;
}

/** CPU shares over `seconds`, and the host's resident memory at the end. */
async function sample(seconds: number): Promise<Sample> {
  const pid = host.child.pid;
  const tree = processTree(pid);
  const total = () => tree.reduce((sum, each) => sum + cpuSeconds(each), 0);
  const [hostBefore, allBefore, began] = [cpuSeconds(pid), total(), Date.now()];
  await sleep(seconds * 1000);
  const elapsed = (Date.now() - began) / 1000;
  return {
    host: (cpuSeconds(pid) - hostBefore) / elapsed,
    all: (total() - allBefore) / elapsed,
    hostMegabytes: residentMegabytes(pid),
  };
}

const IDLE_HOST = 0.05;
const IDLE_ALL = 0.1;
const MEMORY_LIMIT_MB = 2048;

/**
 * Samples 5-second windows until one is idle (a few percent of a core for the host, twice that
 * with the web engine's processes), for at most 90 s. Returns every window sampled.
 */
async function untilIdle(): Promise<Sample[]> {
  const samples: Sample[] = [];
  const deadline = Date.now() + 90_000;
  do {
    const latest = await sample(5);
    samples.push(latest);
    if (latest.host < IDLE_HOST && latest.all < IDLE_ALL) break;
  } while (Date.now() < deadline);
  return samples;
}

const describeSamples = (samples: Sample[]) =>
  samples
    .map(
      (s) =>
        `host ${(s.host * 100).toFixed(1)} %, all ${(s.all * 100).toFixed(1)} %, ${s.hostMegabytes.toFixed(0)} MB`,
    )
    .join("; ");

function expectIdleAndBounded(samples: Sample[]): void {
  const last = samples[samples.length - 1]!;
  expect(last.host < IDLE_HOST && last.all < IDLE_ALL, describeSamples(samples)).toBe(true);
  const most = Math.max(...samples.map((s) => s.hostMegabytes));
  expect(most, describeSamples(samples)).toBeLessThan(MEMORY_LIMIT_MB);
}

const newest = recordingName(RECORDINGS - 1);
const row = (id: string) =>
  `document.querySelector('.recording-item[data-recording=${JSON.stringify(id)}]')`;
const click = (scope: string, name: string) =>
  host.cdp.evaluate(
    `[...(${scope}).querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(name)}).click()`,
  );
/** Waits for a toast holding all of the texts; answers its text. */
const toast = async (...texts: string[]) => {
  const match = `[...document.querySelectorAll('[role=status]')].find((t) => ${JSON.stringify(texts)}.every((x) => t.textContent.includes(x)))`;
  await host.cdp.waitFor(`!!${match}`, 20_000);
  return host.cdp.evaluate(`${match}.textContent`) as Promise<string>;
};

const rowCount = () =>
  host.cdp.evaluate("document.querySelectorAll('.recording-item').length") as Promise<number>;

describe.skipIf(!binary)("the desktop window with 2,000 recordings", () => {
  beforeAll(async () => {
    home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-scale-"));
    dataRoot = join(home, "Data");
    prepareDataFolder();
    const support = pathToFileURL(join(repository, "host/tests/support/host.mjs")).href;
    const { startHost } = (await import(support)) as {
      startHost(binary: string, env: Record<string, string>): Promise<RunningHost>;
    };
    host = await startHost(binary!, {
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
    });
    await host.cdp.send("Runtime.enable");
    await host.cdp.waitFor("window.__orvane?.path !== undefined", 60_000);
    const configDir = (await host.cdp.evaluate("window.__orvane.path.appConfigDir()")) as string;
    nodeFs.mkdirSync(configDir, { recursive: true });
    nodeFs.writeFileSync(join(configDir, "config.json"), JSON.stringify({ dataRoot }, null, 2));
  }, 180_000);

  afterAll(async () => {
    await host?.stop();
    if (home) nodeFs.rmSync(home, { recursive: true, force: true });
  });

  it("shows the first rows, then falls idle with bounded memory; the same after a reload", async () => {
    for (const when of ["first load", "reload"]) {
      await host.cdp.evaluate("location.reload()");
      await sleep(500);
      await host.cdp.waitFor("document.querySelector('.recording-item') !== null", 120_000);
      const samples = await untilIdle();
      expect(await rowCount(), when).toBe(30);
      expect(
        await host.cdp.evaluate("document.body.innerText.includes('Показано 30 из 2000')"),
        when,
      ).toBe(true);
      expectIdleAndBounded(samples);
    }
  }, 400_000);

  it("copies a transcript to the system clipboard and saves TXT into the download folder", async () => {
    await host.cdp.waitFor(`${row(newest)} !== null`, 60_000);
    await click(row(newest), "Текст");
    await host.cdp.waitFor("document.querySelector('[data-testid=transcript-box]') !== null");
    await click("document.querySelector('[data-testid=transcript-box]')", "Копировать");
    await toast("Скопировано");
    const clipboard = execFileSync("xclip", ["-o", "-selection", "clipboard"], {
      encoding: "utf8",
    });
    expect(clipboard).toBe("[00:00] Speaker A:\nДобрый день.\n");

    const downloads = join(home, "Downloads");
    for (const saved of [`${newest}.txt`, `${newest} (2).txt`]) {
      await click("document.querySelector('[data-testid=transcript-box]')", "TXT");
      await toast("Сохранено в загрузки", join(downloads, saved));
      expect(nodeFs.readFileSync(join(downloads, saved), "utf8")).toBe(clipboard);
    }
    expect(nodeFs.readdirSync(downloads).sort()).toEqual([`${newest} (2).txt`, `${newest}.txt`]);
  });

  it("reports a data folder removed while running and never makes it anew", async () => {
    const away = `${dataRoot}-away`;
    nodeFs.renameSync(dataRoot, away);
    try {
      await click("document", "Обновить");
      await toast("Ошибка загрузки записей", `Папка данных недоступна: ${dataRoot}`);
      await host.cdp.evaluate("location.reload()");
      await sleep(500);
      await toast(`Папка данных недоступна: ${dataRoot}`);
      expect(nodeFs.existsSync(dataRoot)).toBe(false);
    } finally {
      nodeFs.renameSync(away, dataRoot);
    }
  });
});
