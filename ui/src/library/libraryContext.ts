import type { LibraryPlatform } from "../platform/types";
import type { DataFolderOperations } from "./dataFolderConfig";
import { checkComponent, PROJECTS_FOLDER } from "./names";
import type { Logger } from "./records";

/** What every store operation works with: the services, the data folder and the log. */
export interface LibraryContext {
  platform: LibraryPlatform;
  config: DataFolderOperations;
  log: Logger;
}

/** The data folder, read anew from config.json, without a trailing "/". */
export async function dataRoot(context: LibraryContext): Promise<string> {
  const root = await context.config.getDataRoot();
  return root.length > 1 ? root.replace(/\/+$/, "") : root;
}

/** The configured data folder is not there (an unmounted drive, a deleted folder). */
export class DataFolderUnavailable extends Error {
  constructor(path: string) {
    super(`Папка данных недоступна: ${path}`);
    this.name = "DataFolderUnavailable";
  }
}

/**
 * The data folder, which must exist: the library creates things inside it but never the folder
 * itself, so that a vanished one is reported instead of silently made anew and empty.
 */
export async function existingDataRoot(context: LibraryContext): Promise<string> {
  const root = await dataRoot(context);
  if (!(await context.platform.fs.exists(root))) throw new DataFolderUnavailable(root);
  return root;
}

/** Joins checked single-component names below the data folder with "/". */
export async function libraryPath(context: LibraryContext, ...names: string[]): Promise<string> {
  names.forEach(checkComponent);
  return [await dataRoot(context), ...names].join("/");
}

export function projectsPath(context: LibraryContext, ...names: string[]): Promise<string> {
  return libraryPath(context, PROJECTS_FOLDER, ...names);
}

export function createdTimeOf(info: { birthtime: number | null; mtime: number | null }): number {
  return info.birthtime ?? info.mtime ?? 0;
}
