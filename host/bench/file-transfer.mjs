// Benchmark: moving a large file between the page and disk through the host's file service,
// against `cp` of the same file in the same run. Prints MB/s and the ratio to cp per run, and how
// far the host process's resident size rose above where it stood before each write.
// Usage (inside tools/with-test-env):
//   node --experimental-websocket host/bench/file-transfer.mjs ORVANE [megabytes] [runs]
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startHost } from "../tests/support/host.mjs";

const [orvane, megabytesArg = "100", runsArg = "3"] = process.argv.slice(2);
const megabytes = Number(megabytesArg);
const runs = Number(runsArg);
const bytes = megabytes * 1024 * 1024;

const host = await startHost(orvane);
const pid = host.child.pid;
const statusField = (name) =>
  Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
// Starts a new peak: the kernel sets the process's high-water mark back to its current size.
const resetPeak = () => writeFileSync(`/proc/${pid}/clear_refs`, "5");
try {
  const page = host.cdp;
  await page.send("Runtime.enable");
  await page.waitFor("window.__orvane !== undefined && window.__orvane.fs !== undefined");
  const home = await page.evaluate("window.__orvane.path.homeDir()");
  const source = join(home, "source.bin");
  writeFileSync(source, randomBytes(bytes));

  const rate = (seconds) => megabytes / seconds;
  console.log(`file of ${megabytes} MB; ${runs} runs; MB/s (ratio to cp of the same file)`);
  for (let run = 1; run <= runs; run++) {
    const copy = join(home, "copy.bin");
    let started = process.hrtime.bigint();
    execFileSync("cp", [source, copy]);
    execFileSync("sync", ["-f", copy]);
    const cpSeconds = Number(process.hrtime.bigint() - started) / 1e9;
    rmSync(copy);

    // Read into the page, then write the same bytes back to a new file; timed inside the page.
    const readMs = await page.evaluate(`(async () => {
      const started = performance.now();
      window.__data = await window.__orvane.fs.readFile(${JSON.stringify(source)});
      if (window.__data.length !== ${bytes}) throw new Error("short read: " + window.__data.length);
      return performance.now() - started;
    })()`);
    const before = statusField("VmRSS");
    resetPeak();
    const writeMs = await page.evaluate(`(async () => {
      const started = performance.now();
      await window.__orvane.fs.writeFile(${JSON.stringify(join(home, "written.bin"))}, window.__data);
      window.__data = undefined;
      return performance.now() - started;
    })()`);
    const peakRise = statusField("VmHWM") - before;
    if (statSync(join(home, "written.bin")).size !== bytes) throw new Error("short write");
    rmSync(join(home, "written.bin"));
    const read = rate(readMs / 1000);
    const write = rate(writeMs / 1000);
    const cp = rate(cpSeconds);
    console.log(
      `run ${run}: cp ${cp.toFixed(0)} MB/s | page read ${read.toFixed(0)} MB/s (${(read / cp).toFixed(2)}) | ` +
        `page write ${write.toFixed(0)} MB/s (${(write / cp).toFixed(2)}) | ` +
        `host peak during the write ${peakRise.toFixed(1)} MB above its ${before.toFixed(0)} MB before`,
    );
  }
} finally {
  await host.stop();
}
