// The boxes of an MP4/M4A file: each one a size, a four-letter type and its content, boxes of
// the sample table nested inside one another.

export interface Mp4Box {
  type: string;
  /** Where the box begins, its header included. */
  at: number;
  /** Where its content begins and ends. */
  start: number;
  end: number;
}

export function fourCc(view: DataView, offset: number): string {
  let text = "";
  for (let i = 0; i < 4; i++) text += String.fromCharCode(view.getUint8(offset + i));
  return text;
}

/**
 * The box whose header lies at `offset`, within `limit`; null when the header is cut short or
 * claims more than there is. `total` is the length that a box of size 0 (to the end) runs to.
 */
export function boxAt(view: DataView, offset: number, limit: number, total = limit): Mp4Box | null {
  if (offset + 8 > limit) return null;
  let size = view.getUint32(offset);
  let header = 8;
  if (size === 1) {
    if (offset + 16 > limit) return null;
    size = Number(view.getBigUint64(offset + 8));
    header = 16;
  } else if (size === 0) {
    size = total - offset;
  }
  if (size < header) return null;
  return { type: fourCc(view, offset + 4), at: offset, start: offset + header, end: offset + size };
}

/** The boxes one after another between `start` and `end`; stops at the first damaged one. */
export function* boxesIn(view: DataView, start: number, end: number): Generator<Mp4Box> {
  let offset = start;
  for (;;) {
    const box = boxAt(view, offset, end);
    if (box === null || box.end > end) return;
    yield box;
    offset = box.end;
  }
}

/** The first box of the given path of types below `start`..`end`, e.g. ["trak", "mdia"]. */
export function findBox(view: DataView, start: number, end: number, path: string[]) {
  let found: Mp4Box | null = null;
  let scope = { start, end };
  for (const type of path) {
    found = null;
    for (const box of boxesIn(view, scope.start, scope.end)) {
      if (box.type === type) {
        found = box;
        break;
      }
    }
    if (!found) return null;
    scope = found;
  }
  return found;
}
