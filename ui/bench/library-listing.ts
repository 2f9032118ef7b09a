// Times reading the recordings list of a data folder with many recordings (audio, transcript and
// meta.json each): through the library over the Node platform, and the same listing done with
// node:fs directly as the reference. When ORVANE_BINARY names a built `orvane`, also with the
// library running inside that host's page over its services, as in the desktop window (run inside
// tools/with-test-env, with NODE_OPTIONS=--experimental-websocket on Node 20). Prints the median
// of several runs and the ratios.
//
//   npx vite-node bench/library-listing.ts [recordings=2000] [runs=7]
import { promises as fs, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as nodePath from "node:path";
import { performance } from "node:perf_hooks";
import { createLibrary } from "../src/library";
import { build } from "vite";
import { startHostPlatform } from "../test-support/library/hostPlatform";
import { createNodePlatform } from "../test-support/nodePlatform";

const recordings = Number(process.argv[2] ?? 2000);
const runs = Number(process.argv[3] ?? 7);

function prepareDataFolder(dataRoot: string): void {
  const audio = new Uint8Array(64 * 1024);
  const start = new Date(2025, 0, 1, 9, 0);
  for (let index = 0; index < recordings; index += 1) {
    const at = new Date(start.getTime() + index * 60_000);
    const two = (value: number) => String(value).padStart(2, "0");
    const name =
      `${two(at.getDate())}.${two(at.getMonth() + 1)}.${at.getFullYear()}` +
      `T${two(at.getHours())}:${two(at.getMinutes())}`;
    const folder = nodePath.join(dataRoot, name);
    mkdirSync(folder);
    writeFileSync(nodePath.join(folder, "audio.m4a"), audio);
    writeFileSync(nodePath.join(folder, `${name}.txt`), "[00:00] Speaker A:\nДобрый день.\n");
    writeFileSync(nodePath.join(folder, "meta.json"), JSON.stringify({ duration: 60 + index }));
  }
  mkdirSync(nodePath.join(dataRoot, "Проекты", "Клиент"), { recursive: true });
}

/** The same listing with node:fs only: folders, their files with status, meta.json, sorted. */
async function listDirectly(dataRoot: string) {
  const entries = await fs.readdir(dataRoot, { withFileTypes: true });
  const folders = entries.filter(
    (entry) => entry.isDirectory() && !entry.name.startsWith(".") && entry.name !== "Проекты",
  );
  const list = await Promise.all(
    folders.map(async (folder) => {
      const path = nodePath.join(dataRoot, folder.name);
      const status = await fs.stat(path);
      const files = (await fs.readdir(path, { withFileTypes: true })).filter(
        (entry) => !entry.isDirectory() && !entry.name.startsWith("."),
      );
      const sized = await Promise.all(
        files.map(async (file) => ({
          name: file.name,
          size: (await fs.stat(nodePath.join(path, file.name))).size,
        })),
      );
      let duration: number | null = null;
      if (sized.some((file) => file.name === "meta.json")) {
        const meta = JSON.parse(await fs.readFile(nodePath.join(path, "meta.json"), "utf8"));
        duration = meta.duration || null;
      }
      return { id: folder.name, createdTime: status.birthtimeMs, files: sized, duration };
    }),
  );
  return list.sort((a, b) => b.createdTime - a.createdTime);
}

type Listing = () => Promise<{ length: number }>;

async function seconds(work: Listing): Promise<number> {
  const began = performance.now();
  const result = await work();
  const elapsed = (performance.now() - began) / 1000;
  if (result.length !== recordings) throw new Error(`listed ${result.length} of ${recordings}`);
  return elapsed;
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;

/**
 * Runs the listings in turn, run after run, so that a busy machine weighs on both alike; gives
 * each one's median and the median of the per-run ratios to the first.
 */
async function compare(listings: Listing[]): Promise<{ medians: number[]; ratios: number[] }> {
  for (const listing of listings) await listing();
  const times = listings.map(() => [] as number[]);
  for (let run = 0; run < runs; run += 1) {
    for (const [index, listing] of listings.entries()) times[index]!.push(await seconds(listing));
  }
  const reference = times[0]!;
  return {
    medians: times.map(median),
    ratios: times.map((each) => median(each.map((value, run) => value / reference[run]!))),
  };
}

/** The library as one script that defines `OrvaneLibrary` in a page. */
async function libraryScript(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      target: "chrome102",
      lib: {
        entry: nodePath.join(import.meta.dirname, "../src/library/index.ts"),
        formats: ["iife"],
        name: "OrvaneLibrary",
      },
    },
  });
  const [result] = Array.isArray(output) ? output : [output];
  const chunk = "output" in result! ? result.output[0] : null;
  if (!chunk || chunk.type !== "chunk") throw new Error("cannot bundle the library");
  return chunk.code;
}

const home = mkdtempSync(nodePath.join(tmpdir(), "orvane-listing-bench-"));
try {
  const dataRoot = nodePath.join(home, "Data");
  mkdirSync(dataRoot);
  console.log(`preparing ${recordings} recordings in ${dataRoot} ...`);
  prepareDataFolder(dataRoot);
  const silent = { log() {}, warn() {}, error() {} };
  const library = createLibrary(createNodePlatform(home), silent);
  await library.settings.setDataRoot(dataRoot);

  const direct: Listing = () => listDirectly(dataRoot);
  const overNode: Listing = async () => (await library.recordings.readRecordingsList()).entries;
  const listings = [direct, overNode];
  const host = process.env.ORVANE_BINARY ? await startHostPlatform(home) : null;
  try {
    if (host) {
      await host.evaluate(`${await libraryScript()}
        window.__benchLibrary = OrvaneLibrary.createLibrary(window.__orvane, {
          log() {}, warn() {}, error() {},
        });
        window.__benchLibrary.settings.setDataRoot(${JSON.stringify(dataRoot)});`);
      listings.push(async () => ({
        length: (await host.evaluate(
          "window.__benchLibrary.recordings.readRecordingsList().then((list) => list.entries.length)",
        )) as number,
      }));
    }
    const { medians, ratios } = await compare(listings);
    const labels = [
      "node:fs directly",
      "library over the Node platform",
      "library in orvane's page",
    ];
    console.log(`median of ${runs} runs, ${recordings} recordings (ratio to node:fs, per run):`);
    medians.forEach((value, index) => {
      const label = labels[index]!.padEnd(32);
      console.log(`  ${label}${value.toFixed(3)} s   ratio ${ratios[index]!.toFixed(2)}`);
    });
    if (!host) console.log("  library in orvane's page        not run: set ORVANE_BINARY");
  } finally {
    await host?.stop();
  }
} finally {
  rmSync(home, { recursive: true, force: true });
}
