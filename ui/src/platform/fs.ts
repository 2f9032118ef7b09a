// The host's file-system service. Every path is checked by the host against its scope (the home
// folder and the application's own folders).
//
// Bytes never cross the bridge as arrays of numbers: a read gets a one-time address under the
// page's own origin, fetched with XMLHttpRequest as an array buffer (fetch() cannot read the
// host's scheme in this engine); a write is downloaded by the engine from a blob: address under
// a handle the host has just issued, and the host moves it onto the file once complete (the
// engine cannot hand request bodies to the host).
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
 * Writes by letting the engine download a blob: address of the bytes under the handle's name;
 * the host accepts only that download and moves it onto the target once complete.
 */
async function writeBytes(path: string, data: Uint8Array, options?: BaseDirOptions): Promise<void> {
  const handle = await hostCall<string>("fs_write_file_download", pathArgs(path, options));
  const address = URL.createObjectURL(new Blob([data as Uint8Array<ArrayBuffer>]));
  try {
    const link = document.createElement("a");
    link.href = address;
    link.download = handle;
    link.click();
    await hostCall("fs_write_file_download_finish", { handle });
  } finally {
    URL.revokeObjectURL(address);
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
