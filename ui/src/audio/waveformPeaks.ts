// The loudness outline of a long recording without decoding all of it: the file is cut into
// equal stretches and one short piece of each is read. A WAV file's piece is read as samples;
// an M4A file's piece is two AAC frames, and all the pieces are decoded together as one small
// ADTS stream by the web view's audio engine. Other formats give no outline (null): the
// waveform view then decodes the whole file itself.
import { audioTrackIn, framePlacement, type AacConfig } from "./mp4AudioTrack";
import { boxAt, fourCc } from "./mp4Boxes";
import { pcm16Layout, wavFormat } from "./wavFormat";
import type { ByteSource } from "./byteSource";

/** Stretches of the outline: more than any waveform of the window draws bars. */
export const OUTLINE_POINTS = 1000;
/** The frames read per stretch of a WAV file. */
const WAV_PIECE_FRAMES = 2048;
const HEADER_BYTES = 64 * 1024;
const ADTS_HEADER = 7;
const AAC_FRAME_SAMPLES = 1024;

export interface WaveformOutline {
  /** The loudest sample of each stretch, 0..1. */
  peaks: Float32Array;
  /** The recording's length in seconds, when the container tells it exactly. */
  duration?: number;
}

async function bytesAt(audio: ByteSource, start: number, end: number): Promise<DataView> {
  const bytes = await audio.read(start, end);
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

/** The longest single read: pieces are grouped up to this span. */
const READ_SPAN = 4 * 1024 * 1024;
/** Reads at once: enough to keep a ranged source busy without a flood of requests. */
const READS_AT_ONCE = 8;

/** The bytes of each [start, end) piece, in the order given. */
async function readPieces(audio: ByteSource, pieces: [number, number][]): Promise<Uint8Array[]> {
  const groups: [number, number][][] = [];
  for (const piece of pieces) {
    const group = groups[groups.length - 1];
    const last = group?.[group.length - 1];
    const near =
      last &&
      piece[0] >= last[0] &&
      piece[0] - last[1] <= audio.readThrough &&
      piece[1] - group[0]![0] <= READ_SPAN;
    if (group && near) group.push(piece);
    else groups.push([piece]);
  }
  const read: Uint8Array[][] = [];
  let next = 0;
  const reader = async () => {
    while (next < groups.length) {
      const index = next++;
      const group = groups[index]!;
      const from = group[0]![0];
      const to = Math.max(...group.map(([, end]) => end));
      const bytes = await audio.read(from, to);
      // Copied out, so that the bytes between the pieces are not kept.
      read[index] = group.map(([start, end]) => bytes.slice(start - from, end - from));
    }
  };
  await Promise.all(Array.from({ length: READS_AT_ONCE }, reader));
  return read.flat();
}

/** The first frame of each of `points` equal stretches of `count` frames. */
function stretchStarts(count: number, points: number): number[] {
  return Array.from({ length: points }, (_, i) => Math.floor((i * count) / points));
}

async function wavOutline(audio: ByteSource, head: DataView, points: number) {
  const format = pcm16Layout(wavFormat(head), audio.size);
  if (!format || format.frames === 0) return null;
  const { frames, frameBytes } = format;
  const count = Math.min(points, frames);
  const pieceFrames = Math.min(WAV_PIECE_FRAMES, Math.floor(frames / count));
  const pieces = await readPieces(
    audio,
    stretchStarts(frames, count).map((first) => {
      const start = format.dataStart + first * frameBytes;
      return [start, start + pieceFrames * frameBytes];
    }),
  );
  const peaks = new Float32Array(count);
  pieces.forEach((piece, i) => {
    const samples = new DataView(piece.buffer, piece.byteOffset, piece.byteLength);
    let loudest = 0;
    for (let at = 0; at + 2 <= samples.byteLength; at += 2) {
      loudest = Math.max(loudest, Math.abs(samples.getInt16(at, true)));
    }
    peaks[i] = loudest / 32768;
  });
  return { peaks, duration: frames / format.sampleRate };
}

/** The 7-byte ADTS header in front of one raw AAC frame. */
function adtsHeader(config: AacConfig, frameBytes: number): Uint8Array {
  const length = frameBytes + ADTS_HEADER;
  const profile = config.objectType - 1;
  return Uint8Array.of(
    0xff,
    0xf1,
    ((profile & 0x03) << 6) |
      ((config.frequencyIndex & 0x0f) << 2) |
      ((config.channelConfig >> 2) & 0x01),
    ((config.channelConfig & 0x03) << 6) | ((length >> 11) & 0x03),
    (length >> 3) & 0xff,
    ((length & 0x07) << 5) | 0x1f,
    0xfc,
  );
}

/** The movie box, read on its own wherever it lies in the file. */
async function movieBox(audio: ByteSource): Promise<DataView | null> {
  let offset = 0;
  while (offset + 8 <= audio.size) {
    const head = await bytesAt(audio, offset, Math.min(offset + 16, audio.size));
    const box = boxAt(head, 0, head.byteLength, audio.size - offset);
    if (box === null) return null;
    if (box.type === "moov") return bytesAt(audio, offset, offset + box.end);
    offset += box.end;
  }
  return null;
}

async function m4aOutline(audio: ByteSource, points: number) {
  const movie = await movieBox(audio);
  const track =
    movie && audioTrackIn(movie, { type: "moov", at: 0, start: 8, end: movie.byteLength });
  const config = track?.aac;
  // ADTS carries the AAC profiles 1–4 with a rate from the standard table only.
  if (!movie || !track || track.entry !== "mp4a" || !config) return null;
  if (config.objectType < 1 || config.objectType > 4 || config.frequencyIndex > 12) return null;
  const placement = framePlacement(movie, track.table);
  if (!placement || placement.sizes.length < 2) return null;
  const { sizes, offsets } = placement;
  // Two frames per stretch: the second one decodes cleanly after the first.
  const count = Math.min(points, Math.floor(sizes.length / 2));
  const firsts = stretchStarts(sizes.length - 1, count);
  const frames = await readPieces(
    audio,
    firsts.flatMap((first) =>
      [first, first + 1].map((frame): [number, number] => [
        offsets[frame]!,
        offsets[frame]! + sizes[frame]!,
      ]),
    ),
  );
  const stream = new Uint8Array(frames.reduce((sum, frame) => sum + ADTS_HEADER + frame.length, 0));
  let at = 0;
  for (const frame of frames) {
    stream.set(adtsHeader(config, frame.length), at);
    stream.set(frame, at + ADTS_HEADER);
    at += ADTS_HEADER + frame.length;
  }
  const rate = track.sampleRate > 0 ? track.sampleRate : 44100;
  const decoded = await new OfflineAudioContext(1, 1, rate).decodeAudioData(stream.buffer);
  const channels = Array.from({ length: decoded.numberOfChannels }, (_, c) =>
    decoded.getChannelData(c),
  );
  // Each stretch decodes to two frames; the first one's start overlaps a frame of another
  // stretch, the second one is clean. Where the decoder dropped its priming samples, the whole
  // output begins that much earlier.
  const frameLength = decoded.length / (2 * count);
  const shift = Math.min(0, decoded.length - 2 * count * AAC_FRAME_SAMPLES);
  const peaks = new Float32Array(count);
  for (let i = 0; i < count; i++) {
    const start = Math.max(0, Math.floor((2 * i + 1) * AAC_FRAME_SAMPLES + shift));
    const end = Math.min(decoded.length, start + Math.floor(frameLength));
    let loudest = 0;
    for (const channel of channels) {
      for (let s = start; s < end; s++) loudest = Math.max(loudest, Math.abs(channel[s]!));
    }
    peaks[i] = Math.min(1, loudest);
  }
  return { peaks };
}

/** The outline of `audio` in about `points` stretches, or null when its format has none here. */
export async function waveformOutline(
  audio: ByteSource,
  points = OUTLINE_POINTS,
): Promise<WaveformOutline | null> {
  const head = await bytesAt(audio, 0, Math.min(HEADER_BYTES, audio.size));
  if (head.byteLength < 12) return null;
  if (wavFormat(head)) return wavOutline(audio, head, points);
  if (fourCc(head, 4) === "ftyp") return m4aOutline(audio, points);
  return null;
}
