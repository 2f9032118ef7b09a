// Latency of a helper's event line to the page's event handler, through the real `orvane`:
// a stand-in helper (event_clock_helper, placed as `tapcorder` beside a copy of orvane) writes a
// `level` line every 100 ms whose `t` is the wall-clock time of writing; the page notes the time
// each event arrives. The reference run reads the same helper's lines directly in Node.
// Usage (inside tools/with-test-env):
//   node --experimental-websocket host/bench/recording-event-latency.mjs ORVANE EVENT_CLOCK_HELPER [SECONDS]
import { spawn } from "node:child_process";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { startHost } from "../tests/support/host.mjs";

const [orvane, clockHelper, secondsArgument] = process.argv.slice(2);
const seconds = Number(secondsArgument ?? 60);

function summary(latencies) {
  const sorted = [...latencies].sort((a, b) => a - b);
  const at = (q) =>
    sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    count: sorted.length,
    median: at(0.5),
    p90: at(0.9),
    p99: at(0.99),
    max: sorted.at(-1),
  };
}

async function referenceRun() {
  const child = spawn(clockHelper, ["--out", tmpdir()], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const latencies = [];
  const lines = createInterface({ input: child.stdout });
  lines.on("line", (line) => {
    const received = Date.now();
    const event = JSON.parse(line);
    if (event.type === "level") latencies.push(received - event.t * 1000);
  });
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  child.stdin.end("stop\n");
  await new Promise((resolve) => child.on("exit", resolve));
  return summary(latencies);
}

async function hostRun() {
  const folder = mkdtempSync(join(tmpdir(), "orvane-latency-"));
  copyFileSync(orvane, join(folder, "orvane"));
  copyFileSync(clockHelper, join(folder, "tapcorder"));
  const host = await startHost(join(folder, "orvane"));
  try {
    const page = host.cdp;
    await page.waitFor(
      "document.readyState === 'complete' && window.__orvane !== undefined",
      20000,
    );
    await page.evaluate(`window.__latencies = [];
      window.__orvane.listen("native-recording-event", (event) => {
        const received = Date.now();
        if (event.type === "level") window.__latencies.push(received - event.t * 1000);
      });
      window.__orvane.invoke("start_native_recording", { folder: ${JSON.stringify(join(host.home, "recording"))} })`);
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    await page.evaluate(`window.__orvane.invoke("stop_native_recording")`);
    return summary(await page.evaluate("window.__latencies"));
  } finally {
    await host.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

const reference = await referenceRun();
const host = await hostRun();
const ms = (value) => `${value.toFixed(2)} ms`;
const line = (name, r) =>
  `${name} n=${r.count} median ${ms(r.median)} p90 ${ms(r.p90)} p99 ${ms(r.p99)} max ${ms(r.max)}`;
console.log(
  `recording of ${seconds} s, one level event every 100 ms (times in whole ms)`,
);
console.log(line("helper -> Node (reference):", reference));
console.log(line("helper -> orvane -> page:  ", host));
// The reference is close to zero, so the host's share is given as a difference, not a ratio.
console.log(
  `added by the host and the web engine: median ${ms(host.median - reference.median)}, p99 ${ms(host.p99 - reference.p99)}`,
);
