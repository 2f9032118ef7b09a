// Path helpers: the well-known folders come from the host (asked once); joining and splitting
// are POSIX rules worked out here.
import { hostCall } from "./hostCall";
import type { PathService } from "./types";

interface Folders {
  home: string;
  appConfig: string;
  appData: string;
}

let folders: Promise<Folders> | null = null;

function knownFolders(): Promise<Folders> {
  folders ??= hostCall<Folders>("path_folders").catch((error: unknown) => {
    folders = null;
    throw error;
  });
  return folders;
}

/** Collapses ".", ".." and repeated slashes, as POSIX paths are normalised. */
export function normalize(path: string): string {
  if (path === "") return ".";
  const absolute = path.startsWith("/");
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === ".." && parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
    else if (part !== ".." || !absolute) parts.push(part);
  }
  const joined = parts.join("/");
  return absolute ? `/${joined}` : joined || ".";
}

export function joinPaths(...parts: string[]): string {
  return normalize(parts.filter((part) => part !== "").join("/"));
}

export function dirnameOf(path: string): string {
  const trimmed = path.length > 1 ? path.replace(/\/+$/, "") : path;
  const slash = trimmed.lastIndexOf("/");
  if (slash < 0) return ".";
  if (slash === 0) return "/";
  return trimmed.slice(0, slash);
}

export function basenameOf(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

export const path: PathService = {
  homeDir: async () => (await knownFolders()).home,
  appConfigDir: async () => (await knownFolders()).appConfig,
  appDataDir: async () => (await knownFolders()).appData,
  join: async (...parts) => joinPaths(...parts),
  dirname: async (value) => dirnameOf(value),
  basename: async (value) => basenameOf(value),
};
