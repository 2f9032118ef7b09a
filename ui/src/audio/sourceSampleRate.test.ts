// The recorded rate read from real files: WAV headers and M4A files made by ffmpeg, whose
// sample table sits before or after the audio data.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { wavBytes } from "../../test-support/wavFile";
import { sourceSampleRate } from "./sourceSampleRate";

const folder = nodeFs.mkdtempSync(join(tmpdir(), "orvane-source-rate-"));
afterAll(() => nodeFs.rmSync(folder, { recursive: true, force: true }));

const bytesOf = (buffer: Buffer) =>
  buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.byteLength) as ArrayBuffer;

function m4a(rate: number, channels: number, faststart: boolean): ArrayBuffer {
  const path = join(folder, `tone-${rate}-${channels}-${faststart}.m4a`);
  execFileSync("ffmpeg", [
    ...[
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      `sine=frequency=440:sample_rate=${rate}:duration=1`,
    ],
    ...["-ac", String(channels), "-c:a", "aac", ...(faststart ? ["-movflags", "+faststart"] : [])],
    path,
  ]);
  return bytesOf(nodeFs.readFileSync(path));
}

describe("the recorded sample rate", () => {
  it.each([8000, 22050, 48000])("of a WAV file at %d Hz", (rate) => {
    expect(sourceSampleRate(bytesOf(wavBytes(0.1, rate)))).toBe(rate);
  });

  it.each([
    [44100, 2, false],
    [32000, 1, true],
    [48000, 2, true],
  ])("of an M4A file at %d Hz, %d channels, sample table first: %s", (rate, channels, first) => {
    expect(sourceSampleRate(m4a(rate, channels, first))).toBe(rate);
  });

  it.each([
    ["an empty file", new ArrayBuffer(0)],
    ["WebM", bytesOf(Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]))],
    ["a WAV file cut inside its header", bytesOf(wavBytes(0.1, 8000).subarray(0, 26))],
    ["an M4A file cut short", m4a(44100, 2, true).slice(0, 40)],
  ])("is unknown for %s", (_, bytes) => {
    expect(sourceSampleRate(bytes)).toBeNull();
  });
});
