// A file read piece by piece: from a Blob already in memory, or from an address that answers
// byte-range requests (the host's stream of a library file), so that a reader that needs a few
// pieces of a long recording never waits for all of it.

export interface ByteSource {
  /** The file's length in bytes. */
  size: number;
  /** The bytes from start up to end (exclusive; fewer at the end of the file). */
  read(start: number, end: number): Promise<Uint8Array>;
  /**
   * Pieces at most this far apart are best read in one go: reading a blob has a high cost per
   * read, a ranged request a high cost per byte.
   */
  readThrough: number;
}

const BLOB_READ_THROUGH = 4 * 1024 * 1024;
const RANGE_READ_THROUGH = 1024 * 1024;
/** The first request of an address asks for this much: a container's header fits in it. */
const FIRST_RANGE_BYTES = 64 * 1024;

export function blobBytes(blob: Blob): ByteSource {
  return {
    size: blob.size,
    read: async (start, end) => new Uint8Array(await blob.slice(start, end).arrayBuffer()),
    readThrough: BLOB_READ_THROUGH,
  };
}

/** FIRST and LENGTH of a Content-Range of "bytes FIRST-LAST/LENGTH". */
function rangeFields(contentRange: string | null) {
  const match = /^bytes (\d+)-\d+\/(\d+)$/.exec(contentRange?.trim() ?? "");
  return match ? { first: Number(match[1]), length: Number(match[2]) } : null;
}
const firstOf = (contentRange: string | null) => rangeFields(contentRange)?.first ?? null;
const lengthOf = (contentRange: string | null) => rangeFields(contentRange)?.length ?? null;

export interface RangeAnswer {
  /** 206 for the range asked for; 200 (or 0, from some schemes) for the whole file. */
  status: number;
  contentRange: string | null;
  bytes: Uint8Array;
}

export type RangeRequest = (address: string, start: number, end: number) => Promise<RangeAnswer>;

/**
 * Asks for the bytes [start, end) with XMLHttpRequest: the web view's fetch() cannot read the
 * host's own scheme.
 */
export const rangeRequest: RangeRequest = (address, start, end) =>
  new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("GET", address);
    request.setRequestHeader("Range", `bytes=${start}-${end - 1}`);
    request.responseType = "arraybuffer";
    request.onload = () => {
      const { status } = request;
      if (status !== 206 && status !== 200 && status !== 0) {
        reject(new Error(`Reading ${address} failed: status ${status}`));
        return;
      }
      resolve({
        status,
        contentRange: request.getResponseHeader("Content-Range"),
        bytes: new Uint8Array(request.response as ArrayBuffer),
      });
    };
    request.onerror = () => reject(new Error(`Reading ${address} failed: the transfer failed`));
    request.send();
  });

/**
 * The file at `address`. Where the address answers ranges, only what is asked for is read; an
 * address that answers the whole file instead (a data URL) is read once, as a Blob.
 */
export async function addressBytes(
  address: string,
  request: RangeRequest = rangeRequest,
): Promise<ByteSource> {
  const first = await request(address, 0, FIRST_RANGE_BYTES);
  const size = first.status === 206 ? lengthOf(first.contentRange) : null;
  if (size === null) return blobBytes(new Blob([first.bytes as Uint8Array<ArrayBuffer>]));
  const head = first.bytes.subarray(0, Math.min(FIRST_RANGE_BYTES, size));
  return {
    size,
    async read(start, end) {
      const to = Math.min(end, size);
      if (to <= start) return new Uint8Array(0);
      if (to <= head.length) return head.slice(start, to);
      const answer = await request(address, start, to);
      // An address that ignored the range sent everything from the start.
      if (answer.status !== 206) return answer.bytes.slice(start, to);
      if (firstOf(answer.contentRange) !== start) {
        throw new Error(`Reading ${address} failed: the answer is not the range asked for`);
      }
      // The host's engine may send a little more than the range, up to a block's end.
      return answer.bytes.subarray(0, to - start);
    },
    readThrough: RANGE_READ_THROUGH,
  };
}
