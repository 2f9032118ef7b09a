// The worklet `pcm-processor` of the built user interface in Chromium's audio engine: samples
// rendered offline at 16 kHz through the worklet, the chunks it posts read back.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import { serveFolder, type StaticServer } from "../test-support/staticServer";
import { builtUiFolder, requireBuiltUi } from "../test-support/builtUi";

const distDir = builtUiFolder;

let site: StaticServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  requireBuiltUi("pcm-processor.js");
  site = await serveFolder(distDir);
  browser = await openBrowser();
  page = await browser.context.newPage();
  // Any page of the origin will do: the worklet is loaded from the origin's root.
  await page.goto(`${site.url}/pcm-processor.js`);
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

/** Renders `samples` through the worklet; the posted chunks as sample lists. */
function render(samples: number[]): Promise<number[][]> {
  return page.evaluate(async (input) => {
    const context = new OfflineAudioContext(1, input.length, 16000);
    await context.audioWorklet.addModule("/pcm-processor.js");
    const node = new AudioWorkletNode(context, "pcm-processor");
    const chunks: number[][] = [];
    node.port.onmessage = (event: MessageEvent<ArrayBuffer>) =>
      chunks.push([...new Int16Array(event.data)]);
    const buffer = context.createBuffer(1, input.length, 16000);
    buffer.copyToChannel(Float32Array.from(input), 0);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(node);
    source.start();
    await context.startRendering();
    // The port delivers after the rendering has ended.
    await new Promise((done) => setTimeout(done, 200));
    return chunks;
  }, samples);
}

it("converts samples to 16-bit PCM: clamped, ×32768 below zero, ×32767 otherwise, truncated", async () => {
  const table: [number, number][] = [
    [-1, -32768],
    [1, 32767],
    [1.5, 32767],
    [-1.5, -32768],
    [-0.5, -16384],
    [0.5, 16383],
    [0.99999, 32766],
    [-0.99999, -32767],
    [0, 0],
  ];
  const samples = Array.from({ length: 1600 }, (_, i) => table[i % table.length]![0]);
  const [chunk] = await render(samples);
  expect(chunk).toHaveLength(1600);
  expect(chunk!.slice(0, table.length)).toEqual(table.map(([, pcm]) => pcm));
});

it("posts one chunk of 1600 samples for 13 render quanta and keeps the other 64 for the next", async () => {
  const ramp = (count: number) => Array.from({ length: count }, (_, i) => i / 4096);
  const pcm = (value: number) => Math.trunc(Math.fround(value) * 32767);

  const thirteenQuanta = await render(ramp(13 * 128));
  expect(thirteenQuanta.map((chunk) => chunk.length)).toEqual([1600]);
  expect(thirteenQuanta[0]!.slice(1590)).toEqual(ramp(1600).slice(1590).map(pcm));

  const twentySixQuanta = await render(ramp(26 * 128));
  expect(twentySixQuanta.map((chunk) => chunk.length)).toEqual([1600, 1600]);
  expect(twentySixQuanta[1]!.slice(0, 64)).toEqual(ramp(1664).slice(1600).map(pcm));
});
