// Opening the trim dialog on a long recording in the desktop window: the time from the scissors
// to a drawn waveform with its selection, and the peak growth of the page (renderer) process's
// proportional set size meanwhile. The reference, in the same invocation: ffmpeg decoding the
// same file down to 8 kHz mono, which is what the waveform is drawn from.
//
//   tools/with-test-env env ORVANE_BINARY=$PWD/build/host/orvane NODE_OPTIONS=--experimental-websocket \
//     sh -c 'cd ui && npx vite-node bench/trim-waveform.ts [minutes=60] [runs=2]'
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  act,
  buttonIn,
  clickButton,
  openDesktopWindow,
  rowOf,
} from "../test-support/desktopWindow";
import { processTree, pssBytes, samplePeak } from "../test-support/processMemory";

const minutes = Number(process.argv[2] ?? 60);
const runs = Number(process.argv[3] ?? 2);
const binary = process.env.ORVANE_BINARY;
if (!binary) throw new Error("set ORVANE_BINARY to the orvane binary");

const NAME = "Длинный созвон";
const folder = mkdtempSync(join(tmpdir(), "orvane-trim-bench-"));
const dataRoot = join(folder, "Data");
const audioPath = join(dataRoot, NAME, "audio.m4a");
mkdirSync(join(dataRoot, NAME), { recursive: true });
// Speech-like level changes in both channels, as the capture helper records them.
execFileSync("ffmpeg", [
  ...["-v", "error", "-y", "-f", "lavfi"],
  ...["-i", `sine=frequency=220:sample_rate=48000:duration=${minutes * 60}`],
  ...["-f", "lavfi", "-i", `anoisesrc=color=pink:sample_rate=48000:duration=${minutes * 60}`],
  ...["-filter_complex", "[0][1]amerge=inputs=2,volume='0.5+0.4*sin(t)':eval=frame"],
  ...["-c:a", "aac", "-b:a", "128k", audioPath],
]);
const megabytes = (bytes: number) => `${(bytes / 1048576).toFixed(0)} MB`;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const isRenderer = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer");
  } catch {
    return false;
  }
};
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function timeReference(): number {
  const started = performance.now();
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-i",
    audioPath,
    "-ac",
    "1",
    "-ar",
    "8000",
    "-f",
    "null",
    "-",
  ]);
  return performance.now() - started;
}

const dialog = `document.querySelector('[data-testid=trim-dialog]')`;
const drawn = `(() => {
  const dialog = ${dialog};
  const area = dialog?.querySelector('[data-testid=trim-waveform]')?.firstElementChild?.shadowRoot;
  return !!area?.querySelector('[part~=region]') && !!area.querySelector('canvas');
})()`;

console.log(`load: ${execFileSync("uptime", { encoding: "utf8" }).trim()}`);
console.log(`recording: ${minutes} min stereo 48 kHz AAC, ${megabytes(statSync(audioPath).size)}`);
const host = await openDesktopWindow(binary, {
  home: folder,
  dataRoot,
  ready: "document.querySelectorAll('.recording-item').length === 1",
});
try {
  const pageProcesses = () => processTree([host.child.pid]).filter(isRenderer);
  const times: number[] = [];
  const references: number[] = [];
  for (let run = 1; run <= runs; run++) {
    await sleep(2000);
    const before = pssBytes(pageProcesses());
    const peak = samplePeak(pageProcesses);
    const started = performance.now();
    await clickButton(host.cdp, rowOf(NAME), "Обрезать аудио");
    await host.cdp.waitFor(`!!(${dialog})`, 600_000);
    const opened = performance.now() - started;
    await host.cdp.waitFor(drawn, 600_000);
    const elapsed = performance.now() - started;
    const growth = peak.stop() - before;
    const whole = await host.cdp.evaluate(
      `${dialog}.querySelector('[data-testid=trim-chosen]').textContent`,
    );
    await act(host.cdp, `(${buttonIn(dialog, "Отмена")}).click()`);
    await host.cdp.waitFor(`!(${dialog})`, 30_000);
    const reference = timeReference();
    times.push(elapsed);
    references.push(reference);
    console.log(
      `run ${run}: dialog open (audio read) after ${opened.toFixed(0)} ms, drawn after ${elapsed.toFixed(0)} ms (${String(whole)}), page memory growth ${megabytes(growth)}; ffmpeg decode to 8 kHz mono ${reference.toFixed(0)} ms`,
    );
  }
  const ratio = median(times) / median(references);
  console.log(
    `median: drawn after ${median(times).toFixed(0)} ms, ffmpeg ${median(references).toFixed(0)} ms, ratio ${ratio.toFixed(2)}`,
  );
} finally {
  await host.stop();
  rmSync(folder, { recursive: true, force: true });
}
