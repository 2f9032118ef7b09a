// Start-up and idle-memory benchmark of the desktop host. For each run it starts the real
// `orvane` (under a display, e.g. tools/with-test-env), measures the time from starting the
// process to the page's first contentful paint and load event, waits until the application is
// idle and sums the proportional set size (PSS) of the host and all its web-engine child
// processes (PSS, unlike RSS, shares each shared page out among the processes that map it, so
// it drops while other programs map the same libraries; the private part, USS, is printed too).
//
// Usage: node --experimental-websocket host/bench/startup-benchmark.mjs ORVANE [RUNS] [IDLE_SECONDS]
import { readFileSync, readdirSync } from "node:fs";
import { startHost } from "../tests/support/host.mjs";

const [orvane, runsArgument = "5", idleArgument = "5"] = process.argv.slice(2);
if (!orvane) {
  console.error("usage: startup-benchmark.mjs ORVANE [RUNS] [IDLE_SECONDS]");
  process.exit(2);
}
const runs = Number(runsArgument);
const idleSeconds = Number(idleArgument);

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
  if (pid === rootPid) return "host";
  // Web-engine processes rewrite their command line into one blank-separated string.
  const type = readFileSync(`/proc/${pid}/cmdline`, "utf8")
    .split(/[\0 ]/)
    .find((argument) => argument.startsWith("--type="));
  return type ? type.slice("--type=".length) : "other";
}

/** PSS in kB of a process and all its descendants, in total and by kind of process. */
function treePss(rootPid) {
  const children = childrenOf();
  const pending = [rootPid];
  const byKind = {};
  let kilobytes = 0;
  let processes = 0;
  let privateKb = 0;
  while (pending.length > 0) {
    const pid = pending.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const field = (name) =>
        Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))[1]);
      const pss = field("Pss");
      privateKb += field("Private_Clean") + field("Private_Dirty");
      const kind = processKind(pid, rootPid);
      byKind[kind] = (byKind[kind] ?? 0) + pss;
      kilobytes += pss;
      processes += 1;
    } catch {
      // the process ended meanwhile
    }
    pending.push(...(children.get(pid) ?? []));
  }
  return { kilobytes, processes, byKind, privateKb };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2
    ? sorted[middle]
    : (sorted[middle - 1] + sorted[middle]) / 2;
};

const results = [];
for (let run = 1; run <= runs; run += 1) {
  const host = await startHost(orvane);
  try {
    await host.cdp.waitFor("location.protocol === 'orvane:' && document.readyState === 'complete'", 30000);
    const observedLoadMs = Date.now() - host.startedAt;
    await host.cdp
      .waitFor("performance.getEntriesByType('paint').length > 0", 5000)
      .catch(() => {});
    const timing = await host.cdp.evaluate(`(() => {
      // The engine reports "first-paint"; "first-contentful-paint" where it has one.
      const paint = performance.getEntriesByName("first-contentful-paint")[0] ??
        performance.getEntriesByName("first-paint")[0];
      return {
        origin: performance.timeOrigin,
        firstPaint: paint ? paint.startTime : null,
        load: performance.getEntriesByType("navigation")[0].loadEventEnd,
      };
    })()`);
    await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
    const memory = treePss(host.child.pid);
    const result = {
      firstPaintMs:
        timing.firstPaint === null
          ? NaN
          : timing.origin + timing.firstPaint - host.startedAt,
      loadMs: timing.origin + timing.load - host.startedAt,
      observedLoadMs,
      pssMb: memory.kilobytes / 1024,
      ussMb: memory.privateKb / 1024,
      processes: memory.processes,
    };
    results.push(result);
    console.log(
      `run ${run}: first paint ${result.firstPaintMs.toFixed(0)} ms, load event ${result.loadMs.toFixed(0)} ms ` +
        `(seen over DevTools after ${result.observedLoadMs} ms), ` +
        `idle PSS ${result.pssMb.toFixed(1)} MB over ${result.processes} processes (` +
        Object.entries(memory.byKind)
          .map(([kind, kb]) => `${kind} ${(kb / 1024).toFixed(1)}`)
          .join(", ") +
        `), private (USS) ${result.ussMb.toFixed(1)} MB`,
    );
  } finally {
    await host.stop();
  }
}

const summary = (key) => {
  const values = results.map((result) => result[key]);
  return `median ${median(values).toFixed(1)}, min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)}`;
};
console.log(`first paint (ms from process start): ${summary("firstPaintMs")}`);
console.log(`load event  (ms from process start): ${summary("loadMs")}`);
console.log(
  `load event seen over DevTools (ms):  ${summary("observedLoadMs")}`,
);
console.log(`idle PSS of host + web engine (MB):  ${summary("pssMb")}`);
console.log(`idle USS of host + web engine (MB):  ${summary("ussMb")}`);
