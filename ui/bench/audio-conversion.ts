// Times decoding a recording and converting it to 16 kHz mono WAV inside Chromium (the window's
// own helper on the web audio engine), against `ffmpeg -ac 1 -ar 16000` of the same file in the
// same run. The file is a stereo 44.1 kHz AAC/M4A recording made by ffmpeg. Prints the median of
// several runs of each and their ratio.
//
//   tools/with-test-env sh -c 'cd ui && npx vite-node bench/audio-conversion.ts [minutes=10] [runs=5]'
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { openBrowser } from "../test-support/chromium";
import { bundleForPage } from "../test-support/pageBundle";

const minutes = Number(process.argv[2] ?? 10);
const runs = Number(process.argv[3] ?? 5);
const folder = mkdtempSync(join(tmpdir(), "orvane-audio-bench-"));
const source = join(folder, "recording.m4a");
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

execFileSync("ffmpeg", [
  "-v",
  "error",
  "-y",
  "-f",
  "lavfi",
  "-i",
  `sine=frequency=440:duration=${minutes * 60}:sample_rate=44100`,
  "-f",
  "lavfi",
  "-i",
  `sine=frequency=660:duration=${minutes * 60}:sample_rate=44100`,
  "-filter_complex",
  "[0:a][1:a]amerge=inputs=2",
  "-ac",
  "2",
  "-c:a",
  "aac",
  "-b:a",
  "128k",
  source,
]);
console.log(
  `source: ${minutes} min stereo 44.1 kHz AAC, ${(statSync(source).size / 1048576).toFixed(1)} MB`,
);

const ffmpegTimes: number[] = [];
const pageTimes: number[] = [];
const browser = await openBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({
    content: await bundleForPage(join(__dirname, "../e2e/audioHelpers.page.ts"), "audioHelpers"),
  });
  await page.evaluate(
    `window.recording = new Blob([Uint8Array.from(atob(${JSON.stringify(readFileSync(source).toString("base64"))}), (c) => c.charCodeAt(0))], { type: "audio/mp4" })`,
  );
  for (let run = 0; run < runs; run++) {
    let started = performance.now();
    execFileSync("ffmpeg", [
      "-v",
      "error",
      "-y",
      "-i",
      source,
      "-ac",
      "1",
      "-ar",
      "16000",
      join(folder, "reference.wav"),
    ]);
    ffmpegTimes.push(performance.now() - started);
    started = performance.now();
    const bytes = (await page.evaluate(
      `window.audioHelpers.toMono16kWav(window.recording).then((wav) => wav.size)`,
    )) as number;
    pageTimes.push(performance.now() - started);
    if (run === 0) console.log(`16 kHz mono WAV: ${(bytes / 1048576).toFixed(1)} MB`);
  }
} finally {
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
const page = median(pageTimes);
const reference = median(ffmpegTimes);
console.log(
  `window helper (decode + offline render + WAV): median ${page.toFixed(0)} ms of ${runs} (${pageTimes.map((t) => t.toFixed(0)).join(", ")})`,
);
console.log(
  `ffmpeg -ac 1 -ar 16000:                      median ${reference.toFixed(0)} ms of ${runs} (${ffmpegTimes.map((t) => t.toFixed(0)).join(", ")})`,
);
console.log(`ratio: ${(page / reference).toFixed(2)}×`);
