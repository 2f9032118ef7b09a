// Opening the trim dialog on a long recording in the desktop window: the time from the scissors
// to a drawn waveform with its selection, and the peak growth of the page (renderer) process's
// proportional set size meanwhile. The references, in the same invocation: ffmpeg decoding the
// same file down to 8 kHz mono, which is what the waveform is drawn from, and, when
// ORVANE_REFERENCE_BINARY names one, another build of the host (an earlier one, to compare with),
// whose runs alternate with those of ORVANE_BINARY.
//
//   tools/with-test-env env ORVANE_BINARY=$PWD/build/host/orvane NODE_OPTIONS=--experimental-websocket \
//     [ORVANE_REFERENCE_BINARY=...] sh -c 'cd ui && npx vite-node bench/trim-waveform.ts [minutes=60] [runs=2] [cut]'
import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  act,
  type RunningHost,
  buttonIn,
  clickButton,
  closeToasts,
  openDesktopWindow,
  rowOf,
  toastText,
  typeInto,
} from "../test-support/desktopWindow";
import { processTree, pssBytes, samplePeak } from "../test-support/processMemory";

const minutes = Number(process.argv[2] ?? 60);
const runs = Number(process.argv[3] ?? 2);
/** Whether to time a cut of the recording as well. */
const timeCut = process.argv[4] === "cut";
const binary = process.env.ORVANE_BINARY;
if (!binary) throw new Error("set ORVANE_BINARY to the orvane binary");
const referenceBinary = process.env.ORVANE_REFERENCE_BINARY;

const NAME = "Длинный созвон";
const folder = mkdtempSync(join(tmpdir(), "orvane-trim-bench-"));
const audioPath = join(folder, "audio.m4a");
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

/** Opens the dialog, waits for the drawn waveform and closes it again; the page's figures. */
async function openDialog(host: RunningHost) {
  const pageProcesses = () => processTree([host.child.pid]).filter(isRenderer);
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
  return { opened, elapsed, growth, whole };
}

/** Cuts the first ten seconds off: the time from "Обрезать" to its toast, and the page's growth. */
async function cutRecording(host: RunningHost) {
  const pageProcesses = () => processTree([host.child.pid]).filter(isRenderer);
  await clickButton(host.cdp, rowOf(NAME), "Обрезать аудио");
  await host.cdp.waitFor(drawn, 600_000);
  await typeInto(host.cdp, `${dialog}.querySelector('input[aria-label="Начало:"]')`, "0:10", true);
  await host.cdp.waitFor(`!(${buttonIn(dialog, "Обрезать")}).disabled`, 30_000);
  await sleep(2000);
  const before = pssBytes(pageProcesses());
  const peak = samplePeak(pageProcesses);
  const started = performance.now();
  await act(host.cdp, `(${buttonIn(dialog, "Обрезать")}).click()`);
  const toast = `${toastText("Аудио обрезано")} ?? ${toastText("Ошибка обрезки")}`;
  await host.cdp.waitFor(`!!(${toast})`, 1_200_000);
  const elapsed = performance.now() - started;
  return { elapsed, growth: peak.stop() - before, toast: String(await host.cdp.evaluate(toast)) };
}

console.log(`load: ${execFileSync("uptime", { encoding: "utf8" }).trim()}`);
console.log(`recording: ${minutes} min stereo 48 kHz AAC, ${megabytes(statSync(audioPath).size)}`);
const builds = [{ label: "this build", binary }];
if (referenceBinary) builds.push({ label: "reference build", binary: referenceBinary });
const hosts: RunningHost[] = [];
try {
  // Each build has a home and a data folder of its own, holding the same file.
  for (const [index, build] of builds.entries()) {
    const home = join(folder, `home-${index}`);
    const dataRoot = join(home, "Data");
    mkdirSync(join(dataRoot, NAME), { recursive: true });
    linkSync(audioPath, join(dataRoot, NAME, "audio.m4a"));
    hosts.push(
      await openDesktopWindow(build.binary, {
        home,
        dataRoot,
        ready: "document.querySelectorAll('.recording-item').length === 1",
      }),
    );
  }
  const times = builds.map((): number[] => []);
  const references: number[] = [];
  for (let run = 1; run <= runs; run++) {
    for (const [index, build] of builds.entries()) {
      const { opened, elapsed, growth, whole } = await openDialog(hosts[index]!);
      times[index]!.push(elapsed);
      console.log(
        `run ${run}, ${build.label}: dialog open after ${opened.toFixed(0)} ms, drawn after ${elapsed.toFixed(0)} ms (${String(whole)}), page memory growth ${megabytes(growth)}`,
      );
    }
    const reference = timeReference();
    references.push(reference);
    console.log(`run ${run}: ffmpeg decode to 8 kHz mono ${reference.toFixed(0)} ms`);
  }
  for (const [index, build] of builds.entries()) {
    const time = median(times[index]!);
    console.log(
      `median, ${build.label}: drawn after ${time.toFixed(0)} ms, ratio to ffmpeg (${median(references).toFixed(0)} ms) ${(time / median(references)).toFixed(2)}`,
    );
  }
  if (referenceBinary) {
    console.log(
      `ratio of this build to the reference build: ${(median(times[0]!) / median(times[1]!)).toFixed(2)}`,
    );
  }
  // Last, since they replace the recording: a cut of all but its first ten seconds, which
  // makes it a WAV file, then the same cut of that file.
  for (const [index, build] of timeCut ? builds.entries() : []) {
    for (const format of ["M4A", "WAV"]) {
      const { elapsed, growth, toast } = await cutRecording(hosts[index]!);
      await closeToasts(hosts[index]!.cdp);
      console.log(
        `cut of the ${format} file, ${build.label}: "${toast}" after ${elapsed.toFixed(0)} ms, page memory growth ${megabytes(growth)}`,
      );
    }
  }
  console.log(`load: ${execFileSync("uptime", { encoding: "utf8" }).trim()}`);
} finally {
  for (const host of hosts) await host.stop();
  rmSync(folder, { recursive: true, force: true });
}
