// The sample rate an audio file was recorded at, read from its container: the format chunk of
// a WAV file, the first audio sample entry of an MP4/M4A file. The web view's audio engine
// decodes into the rate of its context, so a cut that must keep the recording's own rate
// decodes in a context of this rate.

const MP4_CONTAINERS = new Set(["moov", "trak", "mdia", "minf", "stbl"]);
const MP4_AUDIO_ENTRIES = new Set(["mp4a", "alac", "fLaC", "Opus", "ac-3", "ec-3"]);

function fourCc(view: DataView, offset: number): string {
  let text = "";
  for (let i = 0; i < 4; i++) text += String.fromCharCode(view.getUint8(offset + i));
  return text;
}

function wavRate(view: DataView): number | null {
  let offset = 12;
  while (offset + 8 <= view.byteLength) {
    const size = view.getUint32(offset + 4, true);
    if (fourCc(view, offset) === "fmt ") {
      return offset + 16 <= view.byteLength ? view.getUint32(offset + 12, true) : null;
    }
    offset += 8 + size + (size % 2);
  }
  return null;
}

/** Walks the boxes between `start` and `end`, descending into the sample table's containers. */
function mp4Rate(view: DataView, start: number, end: number): number | null {
  let offset = start;
  while (offset + 8 <= end) {
    let size = view.getUint32(offset);
    let header = 8;
    if (size === 1) {
      if (offset + 16 > end) return null;
      size = Number(view.getBigUint64(offset + 8));
      header = 16;
    } else if (size === 0) {
      size = end - offset;
    }
    if (size < header || offset + size > end) return null;
    const type = fourCc(view, offset + 4);
    if (MP4_CONTAINERS.has(type)) {
      const found = mp4Rate(view, offset + header, offset + size);
      if (found !== null) return found;
    } else if (type === "stsd") {
      // version and flags, then the number of entries; the entries are boxes themselves
      return mp4Rate(view, offset + header + 8, offset + size);
    } else if (MP4_AUDIO_ENTRIES.has(type)) {
      // reserved and reference index (8), version, revision, vendor (8), channels, sample
      // size, compression id, packet size (8), then the rate as 16.16 fixed point
      const at = offset + header + 24;
      return at + 2 <= end ? view.getUint16(at) : null;
    }
    offset += size;
  }
  return null;
}

/** The recorded sample rate, or null when the container is not one of these or says none. */
export function sourceSampleRate(bytes: ArrayBuffer): number | null {
  const view = new DataView(bytes);
  if (view.byteLength < 12) return null;
  let rate: number | null = null;
  if (fourCc(view, 0) === "RIFF" && fourCc(view, 8) === "WAVE") rate = wavRate(view);
  else if (fourCc(view, 4) === "ftyp") rate = mp4Rate(view, 0, view.byteLength);
  return rate !== null && rate > 0 ? rate : null;
}
