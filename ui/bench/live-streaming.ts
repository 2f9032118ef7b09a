// Live transcription in Chromium with its fake microphone, against the local fake of the
// streaming service:
//   - latency of each 100 ms chunk from the moment the page receives it from the worklet to
//     (a) the page's send on the socket and (b) its arrival at the service (median, p99), with a
//     reference: the same 3200-byte messages sent by a Node WebSocket client to the same service;
//   - CPU of the page (renderer) and of all of Chromium's processes while streaming, against the
//     same window open and idle for the same time.
//
//   tools/with-test-env env NODE_OPTIONS=--experimental-websocket \
//     sh -c 'cd ui && npx vite-node bench/live-streaming.ts [seconds=20]'   (needs ui/dist)
import { readFileSync } from "node:fs";
import { openBrowser } from "../test-support/chromium";
import { startFakeStreamingService } from "../test-support/fakeStreamingService";
import { processTree } from "../test-support/processMemory";
import { serveFolder } from "../test-support/staticServer";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const seconds = Number(process.argv.filter((arg) => arg !== "--")[2] ?? 20);
requireBuiltUi();
const distDir = builtUiFolder;
const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
const TICKS_PER_SECOND = 100; // USER_HZ on Linux

function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}
const figures = (values: number[]) =>
  `median ${quantile(values, 0.5).toFixed(2)} ms, p99 ${quantile(values, 0.99).toFixed(2)} ms (${values.length} chunks)`;

/** CPU seconds (user + system) used so far by the processes. */
function cpuSeconds(pids: number[]): number {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return ticks / TICKS_PER_SECOND;
}

const isRenderer = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer");
  } catch {
    return false;
  }
};

async function cpuOver(pids: () => number[], run: () => Promise<void>) {
  const all = pids();
  const pages = all.filter(isRenderer);
  const before = { all: cpuSeconds(all), page: cpuSeconds(pages) };
  const startedAt = performance.now();
  await run();
  const wall = (performance.now() - startedAt) / 1000;
  return {
    all: (100 * (cpuSeconds(all) - before.all)) / wall,
    page: (100 * (cpuSeconds(pages) - before.page)) / wall,
  };
}

/** The reference: 3200-byte messages every 100 ms from Node, send to arrival. */
async function nodeReference(
  socketUrl: string,
  count: number,
  service: { sessions: { chunks: { at: number }[] }[] },
  token: string,
) {
  const socket = new WebSocket(`${socketUrl}/v3/ws?token=${token}&sample_rate=16000`);
  await new Promise((done, fail) => {
    socket.onopen = done;
    socket.onerror = fail;
  });
  const session = service.sessions.at(-1)!;
  const sentAt: number[] = [];
  for (let i = 0; i < count; i++) {
    sentAt.push(performance.timeOrigin + performance.now());
    socket.send(new ArrayBuffer(3200));
    await sleep(100);
  }
  await sleep(300);
  socket.close();
  return session.chunks.map((chunk, i) => chunk.at - sentAt[i]!);
}

const service = await startFakeStreamingService();
const site = await serveFolder(
  distDir,
  () => ({ transcriptionStreamingUrl: service.socketUrl }),
  service.url,
);
const browser = await openBrowser();
try {
  console.log(`load: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
  const page = await browser.context.newPage();
  await page.addInitScript((key: string) => {
    localStorage.setItem("assemblyai_api_key", key);
    // Stamps: when the page receives a chunk from the worklet, and when it sends one on a socket.
    const stamps = { lastChunkAt: 0, sends: [] as [number, number][] };
    (window as unknown as { liveStamps: typeof stamps }).liveStamps = stamps;
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
      constructor(...args: ConstructorParameters<typeof Node>) {
        super(...args);
        this.port.addEventListener("message", () => (stamps.lastChunkAt = performance.now()));
      }
    };
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      if (data instanceof ArrayBuffer) stamps.sends.push([stamps.lastChunkAt, performance.now()]);
      send.call(this, data);
    };
  }, service.apiKey);
  await page.goto(`${site.url}/index.html`);
  await page.getByRole("button", { name: "Live Transcribe" }).waitFor();
  const pids = () => processTree([], browser.profile);

  await sleep(2000);
  const idle = await cpuOver(pids, () => sleep(seconds * 1000));

  await page.getByRole("button", { name: "Live Transcribe" }).click();
  await page.getByTestId("live-mark").waitFor();
  const streaming = await cpuOver(pids, () => sleep(seconds * 1000));
  await page.getByRole("button", { name: "Остановить Live" }).click();
  await page.getByRole("button", { name: "Live Transcribe" }).waitFor();

  const { timeOrigin, sends } = await page.evaluate(() => ({
    timeOrigin: performance.timeOrigin,
    sends: (window as unknown as { liveStamps: { sends: [number, number][] } }).liveStamps.sends,
  }));
  const arrivals = service.sessions.at(-1)!.chunks;
  const toSend = sends.map(([chunkAt, sentAt]) => sentAt - chunkAt);
  const toArrival = arrivals.map((chunk, i) => chunk.at - (timeOrigin + sends[i]![0]));

  const tokenAnswer = await fetch(`${service.url}/v3/token?expires_in_seconds=60`, {
    headers: { authorization: service.apiKey },
  });
  const { token } = (await tokenAnswer.json()) as { token: string };
  const reference = await nodeReference(service.socketUrl, seconds * 10, service, token);

  console.log(`streaming ${seconds} s of the fake microphone in Chromium`);
  console.log(`  chunk from the worklet to the page's send:   ${figures(toSend)}`);
  console.log(`  chunk from the worklet to the service:       ${figures(toArrival)}`);
  console.log(`  reference, Node client send to the service:  ${figures(reference)}`);
  console.log(
    `  ratio of medians (page → service / Node reference): ${(quantile(toArrival, 0.5) / quantile(reference, 0.5)).toFixed(2)}`,
  );
  console.log(
    `  CPU of the page (renderer): streaming ${streaming.page.toFixed(1)} %, idle ${idle.page.toFixed(1)} %`,
  );
  console.log(
    `  CPU of all Chromium processes: streaming ${streaming.all.toFixed(1)} %, idle ${idle.all.toFixed(1)} %`,
  );
  console.log(`load: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
} finally {
  await browser.close();
  await site.close();
  await service.close();
}
