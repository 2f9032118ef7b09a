// 16-bit PCM WAV files: a 44-byte header, then the frames with their channels interleaved,
// all numbers little-endian.
import { frameCount, type SampledAudio } from "./sampledAudio";

export const WAV_TYPE = "audio/wav";
const HEADER_BYTES = 44;
const BYTES_PER_SAMPLE = 2;

/** A sample clamped to −1..1, scaled by 32767 and truncated toward zero. */
export function pcm16(sample: number): number {
  const clamped = Math.max(-1, Math.min(1, sample));
  return Math.trunc(clamped * 32767);
}

export function encodeWav(audio: SampledAudio): Blob {
  return new Blob([encodeWavBytes(audio)], { type: WAV_TYPE });
}

/** The 44-byte header of a file of `dataSize` bytes of 16-bit samples. */
export function wavHeader(sampleRate: number, channelCount: number, dataSize: number): ArrayBuffer {
  const buffer = new ArrayBuffer(HEADER_BYTES);
  writeHeader(new DataView(buffer), sampleRate, channelCount, dataSize);
  return buffer;
}

function writeHeader(view: DataView, sampleRate: number, channelCount: number, dataSize: number) {
  const text = (offset: number, value: string) => {
    for (let i = 0; i < value.length; i++) view.setUint8(offset + i, value.charCodeAt(i));
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + dataSize, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channelCount, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * channelCount * BYTES_PER_SAMPLE, true);
  view.setUint16(32, channelCount * BYTES_PER_SAMPLE, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, dataSize, true);
}

export function encodeWavBytes(audio: SampledAudio): ArrayBuffer {
  const channelCount = audio.channels.length;
  const frames = frameCount(audio);
  const dataSize = frames * channelCount * BYTES_PER_SAMPLE;
  const buffer = new ArrayBuffer(HEADER_BYTES + dataSize);
  const view = new DataView(buffer);
  writeHeader(view, audio.sampleRate, channelCount, dataSize);

  const frameBytes = channelCount * BYTES_PER_SAMPLE;
  audio.channels.forEach((channel, c) => {
    let offset = HEADER_BYTES + c * BYTES_PER_SAMPLE;
    for (let frame = 0; frame < frames; frame++, offset += frameBytes) {
      view.setInt16(offset, pcm16(channel[frame] ?? 0), true);
    }
  });
  return buffer;
}
