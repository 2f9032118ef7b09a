import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import type { LibraryPlatform } from "../../src/platform/types";
import { createLibrary, type Library, type Logger } from "../../src/library";
import { createLibraryStore, type LibraryStore } from "../../src/library/store";
import { openPlatformUnderTest, type PlatformUnderTest } from "./platformUnderTest";

export interface CapturedLogs extends Logger {
  lines: string[];
}

/** Collects log lines as text, each call's parts joined with a blank. */
export function captureLogs(): CapturedLogs {
  const lines: string[] = [];
  const record = (...parts: unknown[]) => {
    lines.push(
      parts.map((part) => (part instanceof Error ? part.message : String(part))).join(" "),
    );
  };
  return { lines, log: record, warn: record, error: record };
}

/**
 * A pretend user's home in a fresh temporary folder, with a data folder below it configured
 * through the library, and helpers to prepare and inspect files there directly.
 */
export interface LibraryWorld {
  home: string;
  dataRoot: string;
  under: PlatformUnderTest;
  library: Library;
  /** The store's single operations under the library, for tests of them alone. */
  store: LibraryStore;
  logs: CapturedLogs;
  /** A library over the same folders whose platform has been changed by `adapt`. */
  libraryWith(adapt: (platform: LibraryPlatform) => LibraryPlatform): Library;
  /** Writes a file below the data folder, creating its folders. */
  write(relativePath: string, content?: string | Uint8Array): string;
  mkdir(relativePath: string): string;
  read(relativePath: string): string;
  exists(relativePath: string): boolean;
  /** Names in a folder below the data folder, sorted. */
  names(relativePath?: string): string[];
  close(): Promise<void>;
}

export async function openLibraryWorld(): Promise<LibraryWorld> {
  const under = await openPlatformUnderTest();
  const home = under.home;
  const dataRoot = nodePath.join(home, "Data");
  nodeFs.mkdirSync(dataRoot);
  const logs = captureLogs();
  const library = createLibrary(under.platform, logs);
  await library.settings.setDataRoot(dataRoot);
  const at = (relativePath: string) => nodePath.join(dataRoot, relativePath);
  return {
    home,
    dataRoot,
    under,
    library,
    store: createLibraryStore(under.platform, logs),
    logs,
    libraryWith: (adapt) => createLibrary(adapt(under.platform), logs),
    write(relativePath, content = "") {
      nodeFs.mkdirSync(nodePath.dirname(at(relativePath)), { recursive: true });
      nodeFs.writeFileSync(at(relativePath), content);
      return at(relativePath);
    },
    mkdir(relativePath) {
      nodeFs.mkdirSync(at(relativePath), { recursive: true });
      return at(relativePath);
    },
    read: (relativePath) => nodeFs.readFileSync(at(relativePath), "utf8"),
    exists: (relativePath) => nodeFs.existsSync(at(relativePath)),
    names: (relativePath = "") => nodeFs.readdirSync(at(relativePath)).sort(),
    close: () => under.close(),
  };
}

/** The file-system service with one operation failing for the paths that `matches` picks. */
export function failing(
  operation: keyof LibraryPlatform["fs"],
  matches: (path: string) => boolean,
  message: string,
): (platform: LibraryPlatform) => LibraryPlatform {
  return (platform) => {
    const original = platform.fs[operation] as (...args: unknown[]) => Promise<unknown>;
    const replaced = (...args: unknown[]) =>
      matches(String(args[0])) ? Promise.reject(new Error(message)) : original(...args);
    // The failure is one of the file service: the list is then read through it, too.
    return { ...platform, fs: { ...platform.fs, [operation]: replaced }, listing: undefined };
  };
}

/** The file-system service of a full disk: every write stores half of its content, then fails. */
export function fullDisk(platform: LibraryPlatform): LibraryPlatform {
  const fs = platform.fs;
  return {
    ...platform,
    fs: {
      ...fs,
      async writeTextFile(path, text, options) {
        await fs.writeTextFile(path, text.slice(0, text.length / 2), options);
        throw new Error("No space left on device");
      },
      async writeFile(path, data, options) {
        await fs.writeFile(path, data.slice(0, data.length / 2), options);
        throw new Error("No space left on device");
      },
    },
  };
}
