// The audio track of an MP4/M4A file, read from its movie box: the sample entry's rate and
// channels, the AAC configuration, and where each encoded frame lies in the file.
import { boxAt, boxesIn, findBox, type Mp4Box } from "./mp4Boxes";

const AUDIO_ENTRIES = new Set(["mp4a", "alac", "fLaC", "Opus", "ac-3", "ec-3"]);
/** Reserved and reference index, version, revision, vendor, channels … rate: 28 bytes. */
const AUDIO_ENTRY_FIELDS = 28;

/** The first fields of an AAC AudioSpecificConfig. */
export interface AacConfig {
  objectType: number;
  frequencyIndex: number;
  channelConfig: number;
}

export interface Mp4AudioTrack {
  entry: string;
  sampleRate: number;
  channels: number;
  aac: AacConfig | null;
  /** The sample table box, for `framePlacement`. */
  table: Mp4Box;
}

/** A descriptor of the elementary stream description: tag, then a length of 1–4 bytes. */
function descriptorAt(view: DataView, offset: number, end: number) {
  if (offset + 2 > end) return null;
  const tag = view.getUint8(offset);
  let length = 0;
  let at = offset + 1;
  for (let i = 0; i < 4 && at < end; i++) {
    const byte = view.getUint8(at++);
    length = (length << 7) | (byte & 0x7f);
    if ((byte & 0x80) === 0) break;
  }
  return at + length <= end ? { tag, start: at, end: at + length } : null;
}

function findDescriptor(view: DataView, start: number, end: number, tag: number) {
  let offset = start;
  for (;;) {
    const found = descriptorAt(view, offset, end);
    if (found === null) return null;
    if (found.tag === tag) return found;
    offset = found.end;
  }
}

function aacConfig(view: DataView, esds: Mp4Box): AacConfig | null {
  const stream = findDescriptor(view, esds.start + 4, esds.end, 0x03);
  if (!stream || stream.start + 3 > stream.end) return null;
  const flags = view.getUint8(stream.start + 2);
  let offset = stream.start + 3;
  if (flags & 0x80) offset += 2;
  if (flags & 0x40 && offset < stream.end) offset += 1 + view.getUint8(offset);
  if (flags & 0x20) offset += 2;
  const decoder = findDescriptor(view, offset, stream.end, 0x04);
  if (!decoder) return null;
  const specific = findDescriptor(view, decoder.start + 13, decoder.end, 0x05);
  if (!specific || specific.start + 2 > specific.end) return null;
  const first = view.getUint8(specific.start);
  const second = view.getUint8(specific.start + 1);
  return {
    objectType: first >> 3,
    frequencyIndex: ((first & 0x07) << 1) | (second >> 7),
    channelConfig: (second >> 3) & 0x0f,
  };
}

/** The first audio track of the movie box, or null when it has none that can be read. */
export function audioTrackIn(view: DataView, moov: Mp4Box): Mp4AudioTrack | null {
  for (const trak of boxesIn(view, moov.start, moov.end)) {
    if (trak.type !== "trak") continue;
    const table = findBox(view, trak.start, trak.end, ["mdia", "minf", "stbl"]);
    const stsd = table && findBox(view, table.start, table.end, ["stsd"]);
    const entry = stsd && boxAt(view, stsd.start + 8, stsd.end);
    if (!table || !entry || entry.end > stsd.end || !AUDIO_ENTRIES.has(entry.type)) continue;
    if (entry.start + AUDIO_ENTRY_FIELDS > entry.end) return null;
    const esds = findBox(view, entry.start + AUDIO_ENTRY_FIELDS, entry.end, ["esds"]);
    return {
      entry: entry.type,
      channels: view.getUint16(entry.start + 16),
      sampleRate: view.getUint16(entry.start + 24),
      aac: esds ? aacConfig(view, esds) : null,
      table,
    };
  }
  return null;
}

/** Every encoded frame's place in the file: its offset and its size in bytes. */
export function framePlacement(view: DataView, table: Mp4Box) {
  const stsz = findBox(view, table.start, table.end, ["stsz"]);
  const stsc = findBox(view, table.start, table.end, ["stsc"]);
  const stco =
    findBox(view, table.start, table.end, ["stco"]) ??
    findBox(view, table.start, table.end, ["co64"]);
  if (!stsz || !stsc || !stco || stsz.start + 12 > stsz.end) return null;
  const fixedSize = view.getUint32(stsz.start + 4);
  const count = view.getUint32(stsz.start + 8);
  if (fixedSize === 0 && stsz.start + 12 + count * 4 > stsz.end) return null;
  const sizes = new Uint32Array(count);
  for (let i = 0; i < count; i++) {
    sizes[i] = fixedSize !== 0 ? fixedSize : view.getUint32(stsz.start + 12 + i * 4);
  }
  const wide = stco.type === "co64";
  const chunkCount = view.getUint32(stco.start + 4);
  if (stco.start + 8 + chunkCount * (wide ? 8 : 4) > stco.end) return null;
  const chunkOffset = (chunk: number) =>
    wide
      ? Number(view.getBigUint64(stco.start + 8 + chunk * 8))
      : view.getUint32(stco.start + 8 + chunk * 4);
  const runs = view.getUint32(stsc.start + 4);
  if (stsc.start + 8 + runs * 12 > stsc.end) return null;
  const run = (index: number) => ({
    firstChunk: view.getUint32(stsc.start + 8 + index * 12) - 1,
    samples: view.getUint32(stsc.start + 12 + index * 12),
  });

  const offsets = new Float64Array(count);
  let frame = 0;
  for (let r = 0; r < runs && frame < count; r++) {
    const { firstChunk, samples } = run(r);
    const lastChunk = r + 1 < runs ? run(r + 1).firstChunk : chunkCount;
    for (let chunk = firstChunk; chunk < lastChunk && frame < count; chunk++) {
      let offset = chunkOffset(chunk);
      for (let s = 0; s < samples && frame < count; s++) {
        offsets[frame] = offset;
        offset += sizes[frame]!;
        frame++;
      }
    }
  }
  return frame === count ? { sizes, offsets } : null;
}
