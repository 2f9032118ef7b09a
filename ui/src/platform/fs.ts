// The host's file-system service. Every path is checked by the host against its scope (the home
// folder and the application's own folders).
//
// Bytes never cross the bridge as arrays of numbers: a read gets a one-time address under the
// page's own origin, fetched with XMLHttpRequest as an array buffer (fetch() cannot read the
// host's scheme in this engine); a write is downloaded by the engine from blob: addresses under
// a handle the host has just issued, in pieces, and the host moves it onto the file once
// complete (the engine cannot hand request bodies to the host).
import { hostCall } from "./hostCall";
import type {
  BaseDirOptions,
  DirEntry,
  FileInfo,
  FileSystemService,
  RecursiveOptions,
} from "./types";

function pathArgs(path: string, options?: BaseDirOptions): Record<string, unknown> {
  return options?.baseDir ? { path, baseDir: options.baseDir } : { path };
}

function download(address: string, path: string): Promise<Uint8Array<ArrayBuffer>> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("GET", address);
    request.responseType = "arraybuffer";
    request.onload = () => {
      if (request.status === 200 || request.status === 0) {
        resolve(new Uint8Array(request.response as ArrayBuffer));
      } else {
        reject(
          new Error(`failed to read file at path: ${path} with error: status ${request.status}`),
        );
      }
    };
    request.onerror = () =>
      reject(new Error(`failed to read file at path: ${path} with error: the transfer failed`));
    request.send();
  });
}

/**
 * The largest piece of a write handed to the engine at once: the engine holds a blob's bytes in
 * the host process until its download is over, so pieces keep the host's memory bounded.
 */
const WRITE_PIECE_BYTES = 16 * 1024 * 1024;

/** Lets the engine download one piece under the write's handle; the host appends it. */
async function sendPiece(handle: string, piece: Blob, offset: number): Promise<void> {
  const address = URL.createObjectURL(piece);
  try {
    const link = document.createElement("a");
    link.href = address;
    link.download = handle;
    link.click();
    await hostCall("fs_write_file_download_append", { handle, offset, length: piece.size });
  } finally {
    URL.revokeObjectURL(address);
  }
  // The engine frees the piece's bytes in the host only once the Blob is collected; the host
  // gives its page gc() for this.
  (globalThis as { gc?: () => void }).gc?.();
}

/**
 * Sends `length` bytes to a write the host has just issued `handle` for, by letting the engine
 * download blob: addresses of them, piece by piece (`pieceAt` gives the piece from an offset);
 * the host appends each piece to a hidden file and puts that file in place only once every byte
 * is there. Answers the path of the file written. A failure leaves nothing of the write behind.
 */
export async function writeThroughEngine(
  handle: string,
  length: number,
  pieceAt: (offset: number, end: number) => Blob,
): Promise<string> {
  try {
    for (let offset = 0; offset < length; offset += WRITE_PIECE_BYTES) {
      await sendPiece(
        handle,
        pieceAt(offset, Math.min(length, offset + WRITE_PIECE_BYTES)),
        offset,
      );
    }
    return await hostCall<string>("fs_write_file_download_finish", { handle, length });
  } catch (error) {
    // The host has usually ended the write already; otherwise this removes what it holds.
    await hostCall("fs_write_file_download_cancel", { handle }).catch(() => undefined);
    throw error;
  }
}

/** Writes the bytes through the engine; the target keeps its old content until they are all in. */
async function writeBytes(path: string, data: Uint8Array, options?: BaseDirOptions): Promise<void> {
  const handle = await hostCall<string>("fs_write_file_download", pathArgs(path, options));
  await writeThroughEngine(
    handle,
    data.length,
    (offset, end) => new Blob([data.subarray(offset, end) as Uint8Array<ArrayBuffer>]),
  );
}

export const fs: FileSystemService = {
  exists: (path, options) => hostCall<boolean>("fs_exists", pathArgs(path, options)),
  readTextFile: (path, options) => hostCall<string>("fs_read_text_file", pathArgs(path, options)),
  async readFile(path, options) {
    const address = await hostCall<string>("fs_read_file", pathArgs(path, options));
    return download(address, path);
  },
  async writeTextFile(path, text, options) {
    await hostCall("fs_write_text_file", { ...pathArgs(path, options), text });
  },
  writeFile: writeBytes,
  async mkdir(path, options?: RecursiveOptions) {
    await hostCall("fs_mkdir", {
      ...pathArgs(path, options),
      recursive: options?.recursive ?? false,
    });
  },
  readDir: (path, options) => hostCall<DirEntry[]>("fs_read_dir", pathArgs(path, options)),
  stat: (path, options) => hostCall<FileInfo>("fs_stat", pathArgs(path, options)),
  async remove(path, options?: RecursiveOptions) {
    await hostCall("fs_remove", {
      ...pathArgs(path, options),
      recursive: options?.recursive ?? false,
    });
  },
  async rename(oldPath, newPath, options) {
    const base = options?.baseDir ? { baseDir: options.baseDir } : {};
    await hostCall("fs_rename", { oldPath, newPath, ...base });
  },
};
