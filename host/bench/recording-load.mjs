// Load of the whole application while it records: the real `orvane` (under a display and sound
// server, e.g. tools/with-test-env) records through its capture helper from the test microphone
// (fed a tone), first with the window shown, then hidden (closed to the tray). For each phase it
// prints the CPU time used per wall-clock second (percent of one core) by the host, the capture
// helper and the web engine's processes, and the peak PSS of all of them. Reference phases: the
// same application idle, shown and hidden, in the same invocation. The hidden window's page does
// not answer DevTools, so the recording is stopped from the tray there, as a user would.
//
// Usage: node --experimental-websocket host/bench/recording-load.mjs ORVANE X11_WINDOW
//        STATUS_NOTIFIER_WATCHER [RECORDING_SECONDS_PER_PHASE=150] [IDLE_SECONDS=30]
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost } from "../tests/support/host.mjs";
import { feedMicrophone } from "../tests/support/microphone.mjs";
import { startTrayWatcher } from "../tests/support/tray.mjs";
import { hostWindow } from "../tests/support/window.mjs";

const [
  orvane,
  x11Window,
  watcherProgram,
  recordingArgument = "150",
  idleArgument = "30",
] = process.argv.slice(2);
if (
  !orvane ||
  !x11Window ||
  !watcherProgram ||
  !process.env.ORVANE_TEST_MIC_FIFO
) {
  console.error(
    "usage: tools/with-test-env node --experimental-websocket host/bench/recording-load.mjs ORVANE X11_WINDOW STATUS_NOTIFIER_WATCHER [RECORDING_SECONDS] [IDLE_SECONDS]",
  );
  process.exit(2);
}
const recordingSeconds = Number(recordingArgument);
const idleSeconds = Number(idleArgument);
const ticksPerSecond = 100; // USER_HZ on Linux
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function readOr(path) {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

/** The host and all its descendants, each with its kind, CPU ticks and PSS (kB). */
function processes(rootPid) {
  const all = new Map();
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    const stat = readOr(`/proc/${pid}/stat`);
    if (!stat) continue;
    const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    all.set(pid, {
      pid,
      name,
      parent: Number(fields[1]),
      ticks: Number(fields[11]) + Number(fields[12]),
    });
  }
  const tree = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const process of all.values()) {
      if (!tree.has(process.pid) && tree.has(process.parent)) {
        tree.add(process.pid);
        grew = true;
      }
    }
  }
  return [...tree]
    .filter((pid) => all.has(pid))
    .map((pid) => {
      const process = all.get(pid);
      const kind =
        pid === rootPid
          ? "host"
          : process.name === "tapcorder"
            ? "helper"
            : "web engine";
      const pss = readOr(`/proc/${pid}/smaps_rollup`).match(/^Pss:\s+(\d+)/m);
      return { ...process, kind, pssKb: pss ? Number(pss[1]) : 0 };
    });
}

const KINDS = ["host", "helper", "web engine"];

/** Runs for `seconds`, sampling memory every second; returns CPU % of one core by kind and the peak PSS. */
async function measure(rootPid, seconds) {
  const ticksAtStart = new Map(processes(rootPid).map((p) => [p.pid, p.ticks]));
  const startedAt = performance.now();
  let peakKb = 0;
  let last = [];
  while (performance.now() - startedAt < seconds * 1000) {
    await sleep(1000);
    last = processes(rootPid);
    peakKb = Math.max(
      peakKb,
      last.reduce((sum, p) => sum + p.pssKb, 0),
    );
  }
  const wall = (performance.now() - startedAt) / 1000;
  const cpu = Object.fromEntries(KINDS.map((kind) => [kind, 0]));
  for (const process of last) {
    const used = process.ticks - (ticksAtStart.get(process.pid) ?? 0);
    cpu[process.kind] += (used / ticksPerSecond / wall) * 100;
  }
  return {
    cpu,
    total: Object.values(cpu).reduce((a, b) => a + b, 0),
    peakMb: peakKb / 1024,
  };
}

const button = (name) =>
  `[...document.querySelectorAll('[data-testid=audio-recorder] button')].find((b) => b.textContent.trim() === ${JSON.stringify(name)})`;

const home = mkdtempSync(join(tmpdir(), "orvane-recording-load-"));
const dataRoot = join(home, "Data");
mkdirSync(dataRoot);
const stopFeeding = feedMicrophone();
// The tray host must be on the bus before the application starts.
const watcher = await startTrayWatcher(watcherProgram);
const host = await startHost(orvane, {}, { home });
const results = [];
const phase = async (name, seconds) => {
  console.error(`${name} for ${seconds} s...`);
  results.push([name, await measure(host.child.pid, seconds)]);
};
try {
  const { cdp } = host;
  await cdp.send("Runtime.enable");
  await cdp.waitFor("window.__orvane?.path !== undefined", 30_000);
  const configDir = await cdp.evaluate("window.__orvane.path.appConfigDir()");
  mkdirSync(configDir, { recursive: true });
  writeFileSync(join(configDir, "config.json"), JSON.stringify({ dataRoot }));
  await cdp.evaluate("location.reload()");
  await sleep(500);
  await cdp.waitFor(`!!(${button("Записать")})`, 60_000);
  await sleep(3000);
  await phase("idle, window shown", idleSeconds);
  await cdp.evaluate(`(${button("Записать")}).click(), true`);
  await cdp.waitFor(`!!(${button("Стоп")})`, 20_000);
  await phase("recording, window shown", recordingSeconds);
  await hostWindow(x11Window, host.child.pid).close();
  await phase("recording, window hidden", recordingSeconds);
  const tray = await watcher.trayOf(host.child.pid);
  await tray.click("Начать запись");
  const deadline = Date.now() + 60_000;
  while ((await tray.tooltip()) !== "Orvane") {
    if (Date.now() > deadline) throw new Error("the recording did not stop");
    await sleep(500);
  }
  await sleep(3000);
  await phase("idle, window hidden", idleSeconds);
} finally {
  stopFeeding();
  await host.stop();
  watcher.stop();
  rmSync(home, { recursive: true, force: true });
}

console.log(
  `recording ${recordingSeconds} s per phase, idle ${idleSeconds} s; CPU in % of one core, PSS peak in MB`,
);
console.log(
  [
    "phase".padEnd(26),
    ...KINDS.map((k) => k.padStart(11)),
    "total".padStart(8),
    "PSS".padStart(8),
  ].join(""),
);
for (const [phase, result] of results) {
  console.log(
    [
      phase.padEnd(26),
      ...KINDS.map((kind) => result.cpu[kind].toFixed(1).padStart(11)),
      result.total.toFixed(1).padStart(8),
      result.peakMb.toFixed(0).padStart(8),
    ].join(""),
  );
}
const byPhase = Object.fromEntries(results);
const extra = (recording, idle) =>
  (byPhase[recording].total - byPhase[idle].total).toFixed(1);
console.log(
  `recording over idle, shown:  +${extra("recording, window shown", "idle, window shown")} % of a core`,
);
console.log(
  `recording over idle, hidden: +${extra("recording, window hidden", "idle, window hidden")} % of a core`,
);
