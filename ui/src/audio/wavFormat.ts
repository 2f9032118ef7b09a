// The layout of a WAV file read from its chunks: the format chunk's fields and where the
// samples begin. `view` may hold only the file's beginning; the data chunk's size is then the
// header's word for it.
import { fourCc } from "./mp4Boxes";

export interface WavFormat {
  /** 1 for integer PCM. */
  format: number;
  channels: number;
  sampleRate: number;
  bitsPerSample: number;
  /** Where the samples begin and how many bytes the header says they take. */
  dataStart: number;
  dataSize: number;
}

export function isWav(view: DataView): boolean {
  return view.byteLength >= 12 && fourCc(view, 0) === "RIFF" && fourCc(view, 8) === "WAVE";
}

/** The format chunk and the data chunk's place; null when either is missing or cut short. */
export function wavFormat(view: DataView): WavFormat | null {
  if (!isWav(view)) return null;
  let format: Omit<WavFormat, "dataStart" | "dataSize"> | null = null;
  let offset = 12;
  while (offset + 8 <= view.byteLength) {
    const type = fourCc(view, offset);
    const size = view.getUint32(offset + 4, true);
    if (type === "fmt ") {
      if (offset + 24 > view.byteLength) return null;
      format = {
        format: view.getUint16(offset + 8, true),
        channels: view.getUint16(offset + 10, true),
        sampleRate: view.getUint32(offset + 12, true),
        bitsPerSample: view.getUint16(offset + 22, true),
      };
    } else if (type === "data") {
      return format && { ...format, dataStart: offset + 8, dataSize: size };
    }
    offset += 8 + size + (size % 2);
  }
  return null;
}

export interface Pcm16Layout extends WavFormat {
  /** Bytes per frame: two per channel. */
  frameBytes: number;
  /** Whole frames in the data chunk, as far as the file holds it. */
  frames: number;
}

/** The frames of a 16-bit integer PCM file of `fileSize` bytes; null for any other WAV file. */
export function pcm16Layout(format: WavFormat | null, fileSize: number): Pcm16Layout | null {
  if (!format || format.format !== 1 || format.bitsPerSample !== 16) return null;
  if (format.channels < 1 || format.sampleRate === 0) return null;
  const frameBytes = format.channels * 2;
  const dataSize = Math.min(format.dataSize, fileSize - format.dataStart);
  return { ...format, frameBytes, frames: Math.max(0, Math.floor(dataSize / frameBytes)) };
}
