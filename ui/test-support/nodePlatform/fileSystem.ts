import { promises as fs } from "node:fs";
import * as nodePath from "node:path";
import type {
  BaseDirectory,
  BaseDirOptions,
  DirEntry,
  FileInfo,
  FileSystemService,
  RecursiveOptions,
} from "../../src/platform/types";

export type BaseFolders = Record<BaseDirectory, string>;

/** The file-system service over node:fs, with error texts shaped like the host's. */
export function createNodeFileSystem(baseFolders: BaseFolders): FileSystemService {
  const resolve = (path: string, options?: BaseDirOptions): string =>
    options?.baseDir && !nodePath.isAbsolute(path)
      ? nodePath.join(baseFolders[options.baseDir], path)
      : path;

  async function attempt<T>(operation: string, path: string, work: () => Promise<T>): Promise<T> {
    try {
      return await work();
    } catch (error) {
      throw new Error(`failed to ${operation} at path: ${path} with error: ${describe(error)}`);
    }
  }

  return {
    async exists(path, options) {
      const target = resolve(path, options);
      try {
        await fs.stat(target);
        return true;
      } catch (error) {
        if (isMissing(error)) return false;
        throw new Error(`failed to check existence of path: ${target}: ${describe(error)}`);
      }
    },
    readTextFile(path, options) {
      const target = resolve(path, options);
      return attempt("read file as text", target, () => fs.readFile(target, "utf8"));
    },
    readFile(path, options) {
      const target = resolve(path, options);
      return attempt("read file", target, async () => new Uint8Array(await fs.readFile(target)));
    },
    writeTextFile(path, text, options) {
      const target = resolve(path, options);
      return attempt("write text file", target, () => fs.writeFile(target, text, "utf8"));
    },
    writeFile(path, data, options) {
      const target = resolve(path, options);
      return attempt("write file", target, () => fs.writeFile(target, data));
    },
    mkdir(path, options?: RecursiveOptions) {
      const target = resolve(path, options);
      return attempt("create directory", target, async () => {
        await fs.mkdir(target, { recursive: options?.recursive ?? false });
      });
    },
    readDir(path, options) {
      const target = resolve(path, options);
      return attempt("read directory", target, async () => {
        const entries = await fs.readdir(target, { withFileTypes: true });
        return entries.map((entry): DirEntry => ({
          name: entry.name,
          isDirectory: entry.isDirectory(),
          isFile: entry.isFile(),
          isSymlink: entry.isSymbolicLink(),
        }));
      });
    },
    stat(path, options) {
      const target = resolve(path, options);
      return attempt("get metadata of path", target, async (): Promise<FileInfo> => {
        const status = await fs.stat(target);
        return {
          isFile: status.isFile(),
          isDirectory: status.isDirectory(),
          isSymlink: status.isSymbolicLink(),
          size: status.size,
          mtime: status.mtimeMs > 0 ? Math.round(status.mtimeMs) : null,
          birthtime: status.birthtimeMs > 0 ? Math.round(status.birthtimeMs) : null,
        };
      });
    },
    remove(path, options?: RecursiveOptions) {
      const target = resolve(path, options);
      return attempt("remove", target, async () => {
        const status = await fs.lstat(target);
        if (!status.isDirectory()) await fs.unlink(target);
        else if (options?.recursive) await fs.rm(target, { recursive: true });
        else await fs.rmdir(target);
      });
    },
    rename(oldPath, newPath, options) {
      const from = resolve(oldPath, options);
      const to = resolve(newPath, options);
      return attempt("rename", `${from} -> ${to}`, () => fs.rename(from, to));
    },
  };
}

function isMissing(error: unknown): boolean {
  const code = (error as NodeJS.ErrnoException | undefined)?.code;
  return code === "ENOENT" || code === "ENOTDIR";
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
