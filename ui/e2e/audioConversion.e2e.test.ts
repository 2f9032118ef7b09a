// The audio conversion helpers inside Chromium, with its real decoder and offline renderer, and
// the waveform's outline of real files.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import { bundleForPage } from "../test-support/pageBundle";

type Helpers = typeof import("./audioHelpers.page");
declare global {
  interface Window {
    audioHelpers: Helpers;
  }
}

let browser: Browser;
let page: Page;

beforeAll(async () => {
  const script = await bundleForPage(join(__dirname, "audioHelpers.page.ts"), "audioHelpers");
  browser = await openBrowser();
  page = await browser.context.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({ content: script });
});
afterAll(async () => {
  await browser?.close();
});

interface WavFacts {
  header: Record<string, number | string>;
  samples: number[];
}

/** Runs in the page: the fields of a WAV header and its samples as numbers. */
const readWavInPage = `async (blob) => {
  const view = new DataView(await blob.arrayBuffer());
  const text = (offset) => String.fromCharCode(...new Uint8Array(view.buffer, offset, 4));
  const samples = [];
  for (let offset = 44; offset < view.byteLength; offset += 2) samples.push(view.getInt16(offset, true));
  return {
    header: {
      riff: text(0), riffSize: view.getUint32(4, true), wave: text(8), fmt: text(12),
      fmtSize: view.getUint32(16, true), format: view.getUint16(20, true),
      channels: view.getUint16(22, true), rate: view.getUint32(24, true),
      byteRate: view.getUint32(28, true), blockAlign: view.getUint16(32, true),
      bits: view.getUint16(34, true), data: text(36), dataSize: view.getUint32(40, true),
      type: blob.type, bytes: view.byteLength,
    },
    samples,
  };
}`;

async function inPage<T>(body: string): Promise<T> {
  return page.evaluate(`(async () => {
    const helpers = window.audioHelpers;
    const readWav = ${readWavInPage};
    const tone = (rate, seconds, channels) => ({
      sampleRate: rate,
      channels: channels.map(([amplitude, hertz]) =>
        Float32Array.from({ length: Math.round(rate * seconds) }, (_, i) =>
          amplitude * Math.sin((2 * Math.PI * hertz * i) / rate))),
    });
    ${body}
  })()`) as Promise<T>;
}

describe("WAV encoding", () => {
  it("writes the header and clamped, truncated 16-bit samples, channels interleaved", async () => {
    const wav = await inPage<WavFacts>(`
      const audio = { sampleRate: 22050, channels: [
        Float32Array.of(1.0, -1.0, 0.5, 1.7), Float32Array.of(-0.5, -1.7, 0.00002, -0.99999) ] };
      return readWav(helpers.encodeWav(audio));`);
    expect(wav.header).toEqual({
      riff: "RIFF",
      riffSize: 36 + 16,
      wave: "WAVE",
      fmt: "fmt ",
      fmtSize: 16,
      format: 1,
      channels: 2,
      rate: 22050,
      byteRate: 22050 * 4,
      blockAlign: 4,
      bits: 16,
      data: "data",
      dataSize: 16,
      type: "audio/wav",
      bytes: 60,
    });
    expect(wav.samples).toEqual([32767, -16383, -32767, -32767, 16383, 0, 32767, -32766]);
  });
});

describe("conversion to 16 kHz mono", () => {
  it("averages a stereo source's channels and resamples it, one frame per 1/16000 s", async () => {
    const wav = await inPage<WavFacts>(`
      const stereo = helpers.encodeWav(tone(44100, 1.5, [[0.5, 440], [0.1, 440]]));
      return readWav(await helpers.toMono16kWav(stereo));`);
    expect(wav.header).toMatchObject({ channels: 1, rate: 16000, dataSize: 24000 * 2 });
    // Away from the edges the result is the average tone (0.3) at the new rate.
    const worst = wav.samples
      .slice(1000, 23000)
      .reduce(
        (most, sample, i) =>
          Math.max(
            most,
            Math.abs(sample / 32767 - 0.3 * Math.sin((2 * Math.PI * 440 * (i + 1000)) / 16000)),
          ),
        0,
      );
    expect(worst).toBeLessThan(0.01);
  });

  it("fails with the engine's error on bytes that are not audio", async () => {
    const failures = await inPage<string[]>(`
      const junk = new Blob([new Uint8Array(2000).fill(7)], { type: "audio/mpeg" });
      const messages = [];
      for (const run of [() => helpers.decodeAudio(junk), () => helpers.toMono16kWav(junk)]) {
        try { await run(); messages.push("decoded"); } catch (error) { messages.push(error.name); }
      }
      return messages;`);
    expect(failures).toEqual(["EncodingError", "EncodingError"]);
  });
});

describe("slicing and trimming", () => {
  it("copies frames from ⌊start × rate⌋ up to ⌊end × rate⌋, stopping at the last frame", async () => {
    const slices = await inPage<unknown[]>(`
      const audio = { sampleRate: 10, channels: [
        Float32Array.from({ length: 30 }, (_, i) => i / 100),
        Float32Array.from({ length: 30 }, (_, i) => -i / 100) ] };
      const shape = (a) => ({ rate: a.sampleRate, channels: a.channels.map((c) => Array.from(c, (v) => Math.round(v * 100))) });
      const attempt = (start, end) => {
        try { return shape(helpers.sliceAudio(audio, start, end)); } catch (error) { return error.message; }
      };
      const sliced = helpers.sliceAudio(audio, 0, 1);
      sliced.channels[0][0] = 9;
      return [attempt(0.15, 0.49), attempt(2.55, 9), attempt(1.0, 1.0), attempt(2, 1), attempt(-1, 1),
              attempt(3.0, 4.0), audio.channels[0][0]];`);
    expect(slices).toEqual([
      {
        rate: 10,
        channels: [
          [1, 2, 3],
          [-1, -2, -3],
        ],
      },
      {
        rate: 10,
        channels: [
          [25, 26, 27, 28, 29],
          [-25, -26, -27, -28, -29],
        ],
      },
      "Invalid trim range",
      "Invalid trim range",
      "Invalid trim range",
      "Invalid trim range",
      0,
    ]);
  });

  it("trims encoded audio to a WAV of the recording's own rate and channel count", async () => {
    // 22 050 Hz is no audio context's default here: a decode at the context's rate would show.
    const result = await inPage<{
      wav: WavFacts;
      decoded: { rate: number; frames: number; channels: number };
      contextRate: number;
    }>(`
      const source = helpers.encodeWav(tone(22050, 2, [[0.5, 200], [0.25, 200]]));
      const decoded = await helpers.decodeAudio(source);
      const wav = await readWav(await helpers.trimToWav(source, 0.5, 1.25));
      const context = new AudioContext();
      const contextRate = context.sampleRate;
      await context.close();
      return { wav, contextRate, decoded: { rate: decoded.sampleRate, frames: decoded.channels[0].length, channels: decoded.channels.length } };`);
    const { wav, decoded } = result;
    expect(result.contextRate).not.toBe(22050);
    expect(decoded).toEqual({ rate: 22050, frames: 44100, channels: 2 });
    const frames = Math.floor(1.25 * 22050) - Math.floor(0.5 * 22050);
    expect(wav.header).toMatchObject({ channels: 2, rate: 22050, dataSize: frames * 4 });
    // The right channel is half the left one, sample by sample.
    const left = wav.samples.filter((_, i) => i % 2 === 0);
    const right = wav.samples.filter((_, i) => i % 2 === 1);
    expect(Math.max(...right.map((r, i) => Math.abs(2 * r - left[i]!)))).toBeLessThanOrEqual(4);
  });

  it("joins the voice sample's segments within the audio end to end into one clip", async () => {
    const clips = await inPage<unknown[]>(`
      const rate = 8000;
      const length = 8 * rate;
      const ramp = { sampleRate: rate, channels: [
        Float32Array.from({ length }, (_, i) => i / length),
        Float32Array.from({ length }, (_, i) => -i / length) ] };
      const source = helpers.encodeWav(ramp);
      const decodedRate = (await helpers.decodeAudio(source)).sampleRate;
      // The second stretch runs 1 s past the 8 s of audio: it is cut at the end.
      const clip = await readWav(await helpers.buildVoiceClip(source, [{ start: 0, end: 3000 }, { start: 6000, end: 9000 }]));
      const errors = [];
      for (const segments of [[], [{ start: 6000, end: 10000 }], [{ start: 9000, end: 20000 }]]) {
        try { await helpers.buildVoiceClip(source, segments); errors.push("built"); } catch (error) { errors.push(error.message); }
      }
      return [decodedRate, clip.header, clip.samples.length, errors];`);
    const [decodedRate, header, sampleCount, errors] = clips as [
      number,
      WavFacts["header"],
      number,
      string[],
    ];
    expect(header).toMatchObject({ channels: 2, rate: decodedRate, type: "audio/wav" });
    expect(sampleCount).toBe(Math.round(decodedRate * 5) * 2);
    expect(errors).toEqual([
      "No buffers to concatenate",
      "В записи 2,0 с речи этого человека, а для голоса нужно не меньше 5 с",
      "В записи 0,0 с речи этого человека, а для голоса нужно не меньше 5 с",
    ]);
  });
});

const halfLoud = "if(lt(t,10),0,0.5*sin(2*PI*440*t))";
const outlineFolder = mkdtempSync(join(tmpdir(), "orvane-outline-"));
afterAll(() => rmSync(outlineFolder, { recursive: true, force: true }));
let made = 0;
/** Ten silent seconds, then ten seconds of a tone at half of full scale, made by ffmpeg. */
function recording(format: string[], channels = 2): Buffer {
  const path = join(outlineFolder, `recording-${++made}`);
  execFileSync("ffmpeg", [
    ...["-v", "error", "-f", "lavfi"],
    ...["-i", `aevalsrc=exprs='${Array(channels).fill(halfLoud).join("|")}':s=44100:d=20`],
    ...format,
    path,
  ]);
  return readFileSync(path);
}

interface Outline {
  peaks: number[];
  duration?: number;
}
/**
 * The outline of the file read three ways: as a Blob, through an address that answers byte
 * ranges (the HTTP statuses of its requests with it), and through a data URL, which answers the
 * whole file to every request.
 */
const outlinesOf = (bytes: Buffer) =>
  page.evaluate(async (base64) => {
    const helpers = window.audioHelpers;
    const blob = new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]);
    const plain = (outline: Awaited<ReturnType<Helpers["waveformOutline"]>>) =>
      outline && { peaks: [...outline.peaks], duration: outline.duration };
    const statuses: number[] = [];
    const counted: typeof helpers.rangeRequest = async (...request) => {
      const answer = await helpers.rangeRequest(...request);
      statuses.push(answer.status);
      return answer;
    };
    const address = URL.createObjectURL(blob);
    const dataUrl = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as string);
      reader.readAsDataURL(blob);
    });
    return {
      blob: plain(await helpers.waveformOutline(helpers.blobBytes(blob), 200)),
      ranges: plain(
        await helpers.waveformOutline(await helpers.addressBytes(address, counted), 200),
      ),
      whole: plain(await helpers.waveformOutline(await helpers.addressBytes(dataUrl), 200)),
      statuses,
    };
  }, bytes.toString("base64"));
const outlineOf = async (bytes: Buffer): Promise<Outline | null> => {
  const { blob, ranges, whole, statuses } = await outlinesOf(bytes);
  expect(ranges).toEqual(blob);
  expect(whole).toEqual(blob);
  expect(new Set(statuses)).toEqual(new Set([206]));
  return blob;
};

describe("the waveform's outline", () => {
  it.each([
    ["M4A, sample table last", ["-c:a", "aac", "-f", "ipod"], 2],
    ["M4A, sample table first, mono", ["-c:a", "aac", "-movflags", "+faststart", "-f", "ipod"], 1],
    ["WAV", ["-c:a", "pcm_s16le", "-f", "wav"], 2],
  ])("of %s shows the silent half and the loud half", async (_, format, channels) => {
    const outline = await outlineOf(recording(format as string[], channels as number));
    expect(outline).not.toBeNull();
    const { peaks } = outline!;
    expect(peaks.length).toBe(200);
    const half = peaks.length / 2;
    // A stretch at the border may hold a little of both.
    expect(Math.max(...peaks.slice(0, half - 2))).toBeLessThan(0.02);
    const loud = peaks.slice(half + 2);
    expect(Math.min(...loud)).toBeGreaterThan(0.4);
    expect(Math.max(...loud)).toBeLessThan(0.6);
  });

  it("of a WAV file tells its length; other formats give none", async () => {
    expect((await outlineOf(recording(["-c:a", "pcm_s16le", "-f", "wav"])))?.duration).toBe(20);
    expect(await outlineOf(recording(["-c:a", "libopus", "-f", "webm"]))).toBeNull();
    expect(await outlineOf(Buffer.from("not audio at all"))).toBeNull();
  });
});
