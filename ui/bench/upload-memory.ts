// Memory held while a large recording is transcribed: the peak growth of the proportional set
// size (PSS) of the window's processes, and of its page (renderer) process alone, over the
// moment before, given in copies of the file. In a browser: the file chosen in the upload zone
// and sent with "Транскрибировать". With ORVANE_BINARY (inside tools/with-test-env, with
// NODE_OPTIONS=--experimental-websocket): the same file as a recording of the list in the desktop
// window, sent with "Транскриб.". Both against the local fake of the transcription service.
//
//   tools/with-test-env sh -c 'cd ui && npx vite-node bench/upload-memory.ts [megabytes=200]'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openBrowser } from "../test-support/chromium";
import { startFakeTranscriptionService } from "../test-support/fakeTranscriptionService";
import { clickButton, openDesktopWindow, rowOf, toastText } from "../test-support/desktopWindow";
import { processTree, samplePeak, pssBytes } from "../test-support/processMemory";
import { serveFolder } from "../test-support/staticServer";
import { wavBytes } from "../test-support/wavFile";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const megabytes = Number(process.argv[2] ?? 200);
requireBuiltUi();
const distDir = builtUiFolder;
const binary = process.env.ORVANE_BINARY;
const folder = mkdtempSync(join(tmpdir(), "orvane-upload-bench-"));
const audioPath = join(folder, "Большая.wav");
const audio = wavBytes((megabytes * 1024 * 1024 - 44) / 16000);
writeFileSync(audioPath, audio);
const size = audio.length;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const inCopies = (bytes: number) =>
  `${(bytes / 1048576).toFixed(0)} MB = ${(bytes / size).toFixed(2)} copies`;
const isRenderer = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer");
  } catch {
    return false;
  }
};

function report(
  label: string,
  before: { all: number; page: number },
  peak: { all: number; page: number },
) {
  console.log(`${label}: file ${(size / 1048576).toFixed(0)} MB`);
  console.log(`  all processes: peak growth ${inCopies(peak.all - before.all)}`);
  console.log(`  page process:  peak growth ${inCopies(peak.page - before.page)}`);
}

async function measure(pids: () => number[], run: () => Promise<void>) {
  await sleep(1000);
  const before = { all: pssBytes(pids()), page: pssBytes(pids().filter(isRenderer)) };
  const all = samplePeak(pids);
  const page = samplePeak(() => pids().filter(isRenderer));
  await run();
  return { before, peak: { all: all.stop(), page: page.stop() } };
}

const service = await startFakeTranscriptionService({ processingReads: 0 });
try {
  const site = await serveFolder(distDir, () => ({ transcriptionRestUrl: service.url }));
  const browser = await openBrowser();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(
      (key: string) => localStorage.setItem("assemblyai_api_key", key),
      service.apiKey,
    );
    await page.goto(`${site.url}/index.html`);
    await page.getByText("Перетащите или нажмите").waitFor();
    const pids = () => processTree([], browser.profile);
    const { before, peak } = await measure(pids, async () => {
      await page.locator('.drop-zone input[type="file"]').setInputFiles(audioPath);
      await page.getByTestId("file-duration").waitFor();
      await page.getByRole("button", { name: "Транскрибировать" }).click();
      await page.getByTestId("result-card").waitFor({ timeout: 600_000 });
    });
    report("browser, upload zone", before, peak);
  } finally {
    await browser.close();
    await site.close();
  }

  if (binary) {
    const dataRoot = join(folder, "Data");
    mkdirSync(join(dataRoot, "Большая"), { recursive: true });
    writeFileSync(join(dataRoot, "Большая", "audio.wav"), audio);
    const host = await openDesktopWindow(binary, {
      home: folder,
      dataRoot,
      env: { ORVANE_TRANSCRIPTION_API_URL: service.url },
      storage: { assemblyai_api_key: service.apiKey },
      ready: "document.querySelectorAll('.recording-item').length === 1",
    });
    try {
      const pids = () => processTree([host.child.pid]);
      const { before, peak } = await measure(pids, async () => {
        await clickButton(host.cdp, rowOf("Большая"), "Транскриб.");
        await host.cdp.waitFor(`!!(${toastText("Транскрибация завершена")})`, 600_000);
      });
      report("desktop window, list row", before, peak);
    } finally {
      await host.stop();
    }
  }
} finally {
  await service.close();
  rmSync(folder, { recursive: true, force: true });
}
