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
async function sendPiece(handle: string, piece: Uint8Array, offset: number): Promise<void> {
  const address = URL.createObjectURL(new Blob([piece as Uint8Array<ArrayBuffer>]));
  try {
    const link = document.createElement("a");
    link.href = address;
    link.download = handle;
    link.click();
    await hostCall("fs_write_file_download_append", { handle, offset, length: piece.length });
  } finally {
    URL.revokeObjectURL(address);
  }
  // The engine frees the piece's bytes in the host only once the Blob is collected; the host
  // gives its page gc() for this.
  (globalThis as { gc?: () => void }).gc?.();
}

/**
 * Writes by letting the engine download blob: addresses of the bytes, piece by piece, under a
 * handle the host issued; the host appends each piece to a hidden file and puts that file in the
 * target's place only once every byte is there. A failure leaves the target as it was.
 */
async function writeBytes(path: string, data: Uint8Array, options?: BaseDirOptions): Promise<void> {
  const handle = await hostCall<string>("fs_write_file_download", pathArgs(path, options));
  try {
    for (let offset = 0; offset < data.length; offset += WRITE_PIECE_BYTES) {
      await sendPiece(handle, data.subarray(offset, offset + WRITE_PIECE_BYTES), offset);
    }
    await hostCall("fs_write_file_download_finish", { handle, length: data.length });
  } catch (error) {
    // The host has usually ended the write already; otherwise this removes what it holds.
    await hostCall("fs_write_file_download_cancel", { handle }).catch(() => undefined);
    throw error;
  }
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
