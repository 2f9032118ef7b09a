// The cut of a 16-bit PCM WAV file without decoding it: the frames of the range are read from
// the file and copied as they are behind a header of their own, so a long recording is never
// held in memory whole and its samples stay exactly as they were.
import { INVALID_TRIM_RANGE } from "./audioConversion";
import type { ByteSource } from "./byteSource";
import { WAV_TYPE, wavHeader } from "./wavEncoding";
import { pcm16Layout, wavFormat } from "./wavFormat";

const HEADER_BYTES = 64 * 1024;

/**
 * Frames from ⌊start × rate⌋ up to ⌊end × rate⌋ (at most the file's length) as a WAV file; null
 * when the file is not 16-bit PCM WAV.
 */
export async function cutWavRange(
  audio: ByteSource,
  startSeconds: number,
  endSeconds: number,
): Promise<Blob | null> {
  const head = await audio.read(0, Math.min(HEADER_BYTES, audio.size));
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  const format = pcm16Layout(wavFormat(view), audio.size);
  if (!format) return null;
  const { frames, frameBytes } = format;
  const first = Math.floor(startSeconds * format.sampleRate);
  const last = Math.min(Math.floor(endSeconds * format.sampleRate), frames);
  if (!(last > first) || first < 0) throw new Error(INVALID_TRIM_RANGE);
  const from = format.dataStart + first * frameBytes;
  const samples = await audio.read(from, format.dataStart + last * frameBytes);
  if (samples.length !== (last - first) * frameBytes)
    throw new Error("The audio file was cut short");
  return new Blob(
    [
      wavHeader(format.sampleRate, format.channels, samples.length),
      samples as Uint8Array<ArrayBuffer>,
    ],
    { type: WAV_TYPE },
  );
}
