// Cutting WAV files made by ffmpeg (a LIST chunk before the samples) by copying their range.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { INVALID_TRIM_RANGE } from "./audioConversion";
import { blobBytes } from "./byteSource";
import { cutWavRange } from "./wavRangeCut";
import { wavFormat } from "./wavFormat";

const folder = nodeFs.mkdtempSync(join(tmpdir(), "orvane-wav-cut-"));
afterAll(() => nodeFs.rmSync(folder, { recursive: true, force: true }));

const RATE = 22050;
/** Two seconds of noise in two channels, each channel its own. */
function recording(codec: string, extension = "wav"): Buffer {
  const path = join(folder, `noise-${codec}.${extension}`);
  execFileSync("ffmpeg", [
    ...["-loglevel", "error", "-y", "-f", "lavfi"],
    ...["-i", `aevalsrc=exprs='random(0)|random(1)':s=${RATE}:d=2`],
    ...["-c:a", codec, path],
  ]);
  return nodeFs.readFileSync(path);
}

const cut = (file: Buffer, start: number, end: number) =>
  cutWavRange(blobBytes(new Blob([new Uint8Array(file)])), start, end);

describe("cutting a 16-bit WAV file by its range", () => {
  const source = recording("pcm_s16le");
  const view = new DataView(source.buffer, source.byteOffset, source.byteLength);
  const { dataStart } = wavFormat(view)!;

  it.each([
    ["inside the recording", 0.5, 1.25, Math.floor(0.5 * RATE), Math.floor(1.25 * RATE)],
    ["to beyond its end", 1.5, 9, Math.floor(1.5 * RATE), 2 * RATE],
    ["from its start", 0, 0.001, 0, Math.floor(0.001 * RATE)],
  ])("%s keeps the rate, the channels and the samples", async (_, start, end, first, last) => {
    const wav = Buffer.from(await (await cut(source, start, end))!.arrayBuffer());
    const format = wavFormat(new DataView(wav.buffer, wav.byteOffset, wav.byteLength));
    expect(format).toMatchObject({ format: 1, channels: 2, sampleRate: RATE, bitsPerSample: 16 });
    expect(format!.dataSize).toBe((last - first) * 4);
    const samples = wav.subarray(format!.dataStart);
    expect(samples.equals(source.subarray(dataStart + first * 4, dataStart + last * 4))).toBe(true);
  });

  it("refuses an empty or negative range", async () => {
    for (const [start, end] of [
      [1, 1],
      [1.5, 1],
      [-1, 1],
      [2.5, 3],
    ]) {
      await expect(cut(source, start!, end!)).rejects.toThrow(INVALID_TRIM_RANGE);
    }
  });

  it("leaves other formats to decoding", async () => {
    expect(await cut(recording("pcm_f32le"), 0, 1)).toBeNull();
    expect(await cut(recording("aac", "m4a"), 0, 1)).toBeNull();
  });
});
