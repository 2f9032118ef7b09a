// Start-up and idle-memory benchmark of the desktop host, against Debian's Chromium (headless)
// loading the same user interface as the reference, in alternating runs of one invocation.
//
// Each run starts the real `orvane` (under a display, e.g. tools/with-test-env) and measures the
// time from starting the process to the page's first paint, to the window's first render of its
// content (the page's "orvane-window-shown" mark) and to the load event; then it waits until the
// application is idle and sums the proportional set size (PSS) of the host and all its
// web-engine child processes. PSS shares each shared page out among the processes that map it,
// so its file-backed part (code of the libraries) drops while other programs map the same
// libraries; the anonymous part (heaps) and the private part (USS) do not, and are printed too.
// With HIDDEN_SECONDS, the window is then closed to the tray and the memory read again after
// that many seconds.
//
// The reference run serves the built user interface (ORVANE_UI_DIST_DIR, by default ui/dist of
// the build folder that holds ORVANE) over local HTTP and loads it in `chromium --headless`
// (ORVANE_CHROMIUM, by default /usr/bin/chromium), the page in its browser mode.
//
// Usage: node --experimental-websocket host/bench/startup-benchmark.mjs ORVANE [RUNS] [IDLE_SECONDS] [HIDDEN_SECONDS]
import { spawn, execFile } from "node:child_process";
import { once } from "node:events";
import {
  closeSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readSync,
  readdirSync,
  rmSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { promisify } from "node:util";
import { CdpSession, waitForPageSocket } from "../tests/support/cdp.mjs";
import { freePort, startHost } from "../tests/support/host.mjs";
import { hostWindow } from "../tests/support/window.mjs";
import { startTrayWatcher } from "../tests/support/tray.mjs";

const [orvane, runsArgument = "5", idleArgument = "5", hiddenArgument = "0"] =
  process.argv.slice(2);
if (!orvane) {
  console.error(
    "usage: startup-benchmark.mjs ORVANE [RUNS] [IDLE_SECONDS] [HIDDEN_SECONDS]",
  );
  process.exit(2);
}
const runs = Number(runsArgument);
const idleSeconds = Number(idleArgument);
const hiddenSeconds = Number(hiddenArgument);
const buildDir = resolve(dirname(orvane), "..");
const distDir = process.env.ORVANE_UI_DIST_DIR ?? join(buildDir, "ui", "dist");
const chromium = process.env.ORVANE_CHROMIUM ?? "/usr/bin/chromium";
const run = promisify(execFile);
try {
  readFileSync(join(distDir, "index.html"));
} catch {
  console.error(
    `no built user interface in ${distDir} for the reference: set ORVANE_UI_DIST_DIR`,
  );
  process.exit(2);
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function childrenOf() {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(
        stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1],
      );
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return children;
}

function processKind(pid, rootPid) {
  if (pid === rootPid) return "main";
  // Web-engine processes rewrite their command line into one blank-separated string.
  const argument = readFileSync(`/proc/${pid}/cmdline`, "utf8")
    .split(/[\0 ]/)
    .filter(
      (part) =>
        part.startsWith("--type=") || part.startsWith("--utility-sub-type="),
    )
    .map((part) =>
      part.slice(part.indexOf("=") + 1).replace(/^network\.mojom\./, ""),
    )
    .join(":");
  return argument || "other";
}

/** Memory in kB of a process and all its descendants: PSS (anonymous and file-backed), USS, by kind. */
function treeMemory(rootPid) {
  const children = childrenOf();
  const pending = [rootPid];
  const total = { pss: 0, anon: 0, file: 0, uss: 0, processes: 0, byKind: {} };
  while (pending.length > 0) {
    const pid = pending.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const field = (name) =>
        Number(
          rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0,
        );
      const kind = processKind(pid, rootPid);
      const pss = field("Pss");
      total.pss += pss;
      total.anon += field("Pss_Anon");
      total.file += field("Pss_File") + field("Pss_Shmem");
      total.uss += field("Private_Clean") + field("Private_Dirty");
      total.processes += 1;
      const byKind = (total.byKind[kind] ??= { pss: 0, anon: 0 });
      byKind.pss += pss;
      byKind.anon += field("Pss_Anon");
    } catch {
      // the process ended meanwhile
    }
    pending.push(...(children.get(pid) ?? []));
  }
  return total;
}

/** The process and its descendants, as [pid, kind]. */
function treeProcesses(rootPid) {
  const children = childrenOf();
  const pending = [rootPid];
  const found = [];
  while (pending.length > 0) {
    const pid = pending.pop();
    try {
      found.push([pid, processKind(pid, rootPid)]);
    } catch {
      continue; // the process ended meanwhile
    }
    pending.push(...(children.get(pid) ?? []));
  }
  return found;
}

/**
 * Memory in kB that the tree would use if no process outside it mapped the same pages: every
 * physical page that a process of the tree maps is counted once, whoever else maps it. This is
 * what a user has who runs no other program on the same libraries (PSS drops below it as soon as
 * another browser maps the engine's code). Needs root to read physical page numbers.
 */
function treeAlone(rootPid) {
  const pageKb = 4;
  const seen = new Map(); // physical page -> "anon" | "file"
  const byKind = {};
  const byFile = {};
  for (const [pid, kind] of treeProcesses(rootPid)) {
    let smaps;
    let pagemap;
    try {
      smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
      pagemap = openSync(`/proc/${pid}/pagemap`, "r");
    } catch {
      continue; // the process ended meanwhile
    }
    const mine = (byKind[kind] ??= { anon: 0, file: 0 });
    try {
      for (const block of smaps.split(/\n(?=[0-9a-f]+-[0-9a-f]+ )/)) {
        const header = block.slice(0, block.indexOf("\n"));
        const rss = Number(block.match(/^Rss:\s+(\d+) kB/m)?.[1] ?? 0);
        if (rss === 0) continue;
        const [range, , , , , ...rest] = header.split(/\s+/);
        const path = rest.join(" ");
        const kindOfPage =
          path.startsWith("/") && !path.startsWith("/memfd:") ? "file" : "anon";
        const [start, end] = range.split("-").map((hex) => parseInt(hex, 16));
        const pages = (end - start) / (pageKb * 1024);
        const entries = Buffer.alloc(pages * 8);
        readSync(
          pagemap,
          entries,
          0,
          entries.length,
          (start / (pageKb * 1024)) * 8,
        );
        for (let index = 0; index < pages; index += 1) {
          const entry = entries.readBigUInt64LE(index * 8);
          if (entry >> 63n === 0n) continue; // not present
          const frame = entry & ((1n << 55n) - 1n);
          if (frame === 0n) throw new Error("physical page numbers need root");
          if (seen.has(frame)) continue;
          seen.set(frame, kindOfPage);
          mine[kindOfPage] += pageKb;
          if (kindOfPage === "file")
            byFile[path] = (byFile[path] ?? 0) + pageKb;
        }
      }
    } finally {
      closeSync(pagemap);
    }
  }
  const total = { anon: 0, file: 0, byKind, byFile };
  for (const kind of seen.values()) total[kind] += pageKb;
  total.all = total.anon + total.file;
  return total;
}

const mb = (kb) => (kb / 1024).toFixed(1);
const describeAlone = (alone) =>
  `alone ${mb(alone.all)} MB (anonymous ${mb(alone.anon)}, file-backed ${mb(alone.file)}) [` +
  Object.entries(alone.byKind)
    .map(([kind, kb]) => `${kind} ${mb(kb.anon + kb.file)}/${mb(kb.anon)}`)
    .join(", ") +
  "]";
const describeMemory = (memory) =>
  `PSS ${mb(memory.pss)} MB (anonymous ${mb(memory.anon)}, file-backed ${mb(memory.file)}) ` +
  `over ${memory.processes} processes [` +
  Object.entries(memory.byKind)
    .map(([kind, kb]) => `${kind} ${mb(kb.pss)}/${mb(kb.anon)}`)
    .join(", ") +
  `], USS ${mb(memory.uss)} MB`;

/** Times of the page, in ms from the start of its process. */
async function pageTimes(cdp, startedAt) {
  await cdp.waitFor(
    "document.readyState === 'complete' && " +
      "performance.getEntriesByName('orvane-window-shown').length > 0",
    60000,
  );
  await cdp
    .waitFor("performance.getEntriesByType('paint').length > 0", 5000)
    .catch(() => {});
  const page = await cdp.evaluate(`(() => {
    // The engine reports "first-paint"; "first-contentful-paint" where it has one.
    const paint = performance.getEntriesByName("first-contentful-paint")[0] ??
      performance.getEntriesByName("first-paint")[0];
    return {
      origin: performance.timeOrigin,
      paint: paint ? paint.startTime : NaN,
      shown: performance.getEntriesByName("orvane-window-shown")[0].startTime,
      load: performance.getEntriesByType("navigation")[0].loadEventEnd,
    };
  })()`);
  const since = (time) => page.origin + time - startedAt;
  return {
    paintMs: since(page.paint),
    shownMs: since(page.shown),
    loadMs: since(page.load),
  };
}

// The built user interface over local HTTP, for the reference browser.
const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".json": "application/json",
};
async function serveUi() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    const file = resolve(distDir, `.${path === "/" ? "/index.html" : path}`);
    try {
      if (!file.startsWith(distDir + "/")) throw new Error("outside");
      const body = readFileSync(file);
      response.writeHead(200, {
        "Content-Type":
          contentTypes[extname(file)] ?? "application/octet-stream",
      });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return server;
}

async function measureHost(tray) {
  const host = await startHost(orvane);
  try {
    const times = await pageTimes(host.cdp, host.startedAt);
    await sleep(idleSeconds * 1000);
    const idle = treeMemory(host.child.pid);
    idle.alone = treeAlone(host.child.pid);
    let hidden = null;
    if (tray !== null) {
      const item = await tray.trayOf(host.child.pid);
      await hostWindow(
        join(dirname(orvane), "x11_window"),
        host.child.pid,
      ).close();
      await sleep(hiddenSeconds * 1000);
      hidden = treeMemory(host.child.pid);
      hidden.alone = treeAlone(host.child.pid);
      const shownAt = Date.now();
      await item.activate();
      await host.cdp.waitFor("document.visibilityState === 'visible'", 10000);
      hidden.backMs = Date.now() - shownAt;
    }
    return { ...times, idle, hidden };
  } finally {
    await host.stop();
  }
}

async function measureReference(address) {
  const profile = mkdtempSync(join(tmpdir(), "orvane-bench-chromium-"));
  const port = await freePort();
  const startedAt = Date.now();
  const browser = spawn(
    chromium,
    [
      "--headless",
      "--disable-gpu",
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--window-size=1200,800",
      `--user-data-dir=${profile}`,
      `--remote-debugging-port=${port}`,
      address,
    ],
    { stdio: "ignore" },
  );
  const exited = once(browser, "exit");
  let cdp = null;
  try {
    cdp = await CdpSession.connect(await waitForPageSocket(port, 60000));
    const times = await pageTimes(cdp, startedAt);
    await sleep(idleSeconds * 1000);
    const idle = treeMemory(browser.pid);
    idle.alone = treeAlone(browser.pid);
    return { ...times, idle };
  } finally {
    cdp?.close();
    browser.kill("SIGTERM");
    await exited;
    rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2
    ? sorted[middle]
    : (sorted[middle - 1] + sorted[middle]) / 2;
};
const load = async () =>
  (await run("uptime")).stdout.trim().replace(/^.*load/, "load");

const server = await serveUi();
const address = `http://127.0.0.1:${server.address().port}/`;
const tray =
  hiddenSeconds > 0
    ? await startTrayWatcher(join(dirname(orvane), "status_notifier_watcher"))
    : null;
const results = { orvane: [], reference: [] };
try {
  console.log(`start: ${await load()}`);
  for (let index = 1; index <= runs; index += 1) {
    const host = await measureHost(tray);
    results.orvane.push(host);
    console.log(
      `run ${index} orvane: first paint ${host.paintMs.toFixed(0)} ms, shown ${host.shownMs.toFixed(0)} ms, ` +
        `load event ${host.loadMs.toFixed(0)} ms; idle ${describeMemory(host.idle)}; ${describeAlone(host.idle.alone)}` +
        (host.hidden
          ? `; after ${hiddenSeconds} s hidden ${describeMemory(host.hidden)}; ` +
            `${describeAlone(host.hidden.alone)}; shown again in ${host.hidden.backMs} ms`
          : ""),
    );
    const reference = await measureReference(address);
    results.reference.push(reference);
    console.log(
      `run ${index} reference: first paint ${reference.paintMs.toFixed(0)} ms, shown ${reference.shownMs.toFixed(0)} ms, ` +
        `load event ${reference.loadMs.toFixed(0)} ms; idle ${describeMemory(reference.idle)}; ${describeAlone(reference.idle.alone)}`,
    );
  }
  console.log(`end: ${await load()}`);
  const largestFiles = (alone) =>
    Object.entries(alone.byFile)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 12)
      .map(([path, kb]) => `${path.replace(/^.*\//, "")} ${mb(kb)}`)
      .join(", ");
  console.log(
    `largest files, orvane run 1, alone (MB): ${largestFiles(results.orvane[0].idle.alone)}`,
  );
  console.log(
    `largest files, reference run 1, alone (MB): ${largestFiles(results.reference[0].idle.alone)}`,
  );
} finally {
  tray?.stop();
  server.close();
}

const summary = (name, pick, unit) => {
  const values = results[name].map(pick).filter((value) => value !== undefined);
  return `median ${median(values).toFixed(1)}, min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)} ${unit}`;
};
const ratio = (pick) =>
  (
    median(results.orvane.map(pick)) / median(results.reference.map(pick))
  ).toFixed(2);
const rows = [
  ["first paint (from process start)", (r) => r.paintMs, "ms"],
  ["window shown (from process start)", (r) => r.shownMs, "ms"],
  ["load event (from process start)", (r) => r.loadMs, "ms"],
  ["idle PSS", (r) => r.idle.pss / 1024, "MB"],
  ["idle anonymous PSS", (r) => r.idle.anon / 1024, "MB"],
  ["idle USS", (r) => r.idle.uss / 1024, "MB"],
  ["idle, alone", (r) => r.idle.alone.all / 1024, "MB"],
  ["idle, alone, anonymous", (r) => r.idle.alone.anon / 1024, "MB"],
  ["idle, alone, file-backed", (r) => r.idle.alone.file / 1024, "MB"],
];
for (const [label, pick, unit] of rows) {
  console.log(
    `${label}: orvane ${summary("orvane", pick, unit)}; reference ${summary("reference", pick, unit)}; ` +
      `orvane/reference ${ratio(pick)}×`,
  );
}
if (hiddenSeconds > 0) {
  for (const [label, key] of [
    ["PSS", (m) => m.pss],
    ["anonymous PSS", (m) => m.anon],
    ["USS", (m) => m.uss],
    ["alone", (m) => m.alone.all],
    ["alone, anonymous", (m) => m.alone.anon],
  ]) {
    const hiddenOverIdle = median(
      results.orvane.map((r) => key(r.hidden) / key(r.idle)),
    );
    console.log(
      `${label} after ${hiddenSeconds} s hidden: ${summary("orvane", (r) => key(r.hidden) / 1024, "MB")}, ` +
        `hidden/idle ${hiddenOverIdle.toFixed(2)}×`,
    );
  }
  console.log(
    `window shown again after ${hiddenSeconds} s hidden: ${summary("orvane", (r) => r.hidden.backMs, "ms")}`,
  );
}
