// Benchmark: moving a large file between the page and disk through the host's file service,
// against `cp` of the same file in the same run. Prints MB/s and the ratio to cp per run.
// Usage (inside tools/with-test-env):
//   node --experimental-websocket host/bench/file-transfer.mjs ORVANE [megabytes] [runs]
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startHost } from "../tests/support/host.mjs";

const [orvane, megabytesArg = "100", runsArg = "3"] = process.argv.slice(2);
const megabytes = Number(megabytesArg);
const runs = Number(runsArg);
const bytes = megabytes * 1024 * 1024;

const host = await startHost(orvane);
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
    const [readMs, writeMs] = await page.evaluate(`(async () => {
      let started = performance.now();
      const data = await window.__orvane.fs.readFile(${JSON.stringify(source)});
      const read = performance.now() - started;
      if (data.length !== ${bytes}) throw new Error("short read: " + data.length);
      started = performance.now();
      await window.__orvane.fs.writeFile(${JSON.stringify(join(home, "written.bin"))}, data);
      return [read, performance.now() - started];
    })()`);
    if (statSync(join(home, "written.bin")).size !== bytes) throw new Error("short write");
    rmSync(join(home, "written.bin"));
    const read = rate(readMs / 1000);
    const write = rate(writeMs / 1000);
    const cp = rate(cpSeconds);
    console.log(
      `run ${run}: cp ${cp.toFixed(0)} MB/s | page read ${read.toFixed(0)} MB/s (${(read / cp).toFixed(2)}) | ` +
        `page write ${write.toFixed(0)} MB/s (${(write / cp).toFixed(2)})`,
    );
  }
} finally {
  await host.stop();
}
