import type { FileInfo, FileSystemService } from "../platform/types";
import {
  createdTimeOf,
  dataRoot,
  existingDataRoot,
  libraryPath,
  projectsPath,
  type LibraryContext,
} from "./libraryContext";
import { listingMimeType } from "./mimeTypes";
import {
  checkComponent,
  checkNewFolderName,
  InvalidNameError,
  PROJECTS_FOLDER,
  recordingNameCandidates,
} from "./names";
import type { FileEntry, FolderEntry } from "./records";

const isHidden = (name: string) => name.startsWith(".");

export function fileEntry(folder: string, name: string, info: FileInfo): FileEntry {
  return {
    id: name,
    name,
    path: `${folder}/${name}`,
    mimeType: listingMimeType(name),
    size: info.size,
    createdTime: createdTimeOf(info),
  };
}

/** The files of a recording folder (no folders, no hidden entries), in directory order. */
export async function listFilesIn(fs: FileSystemService, folder: string): Promise<FileEntry[]> {
  const entries = await fs.readDir(folder);
  return Promise.all(
    entries
      .filter((entry) => !entry.isDirectory && !isHidden(entry.name))
      .map(async (entry) =>
        fileEntry(folder, entry.name, await fs.stat(`${folder}/${entry.name}`)),
      ),
  );
}

export function recordingFolderOperations(context: LibraryContext) {
  const { fs, shell } = context.platform;

  async function listRecordingFolders(): Promise<FolderEntry[]> {
    const root = await dataRoot(context);
    const entries = await fs.readDir(root);
    const folders = await Promise.all(
      entries
        .filter((entry) => entry.isDirectory && !isHidden(entry.name))
        .filter((entry) => entry.name !== PROJECTS_FOLDER)
        .map(async (entry): Promise<FolderEntry> => {
          const path = `${root}/${entry.name}`;
          const info = await fs.stat(path);
          return { id: entry.name, name: entry.name, path, createdTime: createdTimeOf(info) };
        }),
    );
    return folders.sort((a, b) => (b.createdTime ?? 0) - (a.createdTime ?? 0));
  }

  async function listFolderFiles(recordingId: string): Promise<FileEntry[]> {
    return listFilesIn(fs, await libraryPath(context, recordingId));
  }

  /**
   * Creates the folder of a new recording. The wanted name is used when nothing of that name is
   * there yet; otherwise the first free name among "name (2)", "name (3)", … is taken. The folder
   * is made without parents, so that of two saves at once each gets its own: an existing folder
   * is never reused, even an empty one (a capture may have just made it). Callers go on with the
   * returned id.
   */
  async function createRecordingFolder(name: string): Promise<FolderEntry> {
    checkNewFolderName(name, "recording");
    const root = await existingDataRoot(context);
    const taken = new Set((await fs.readDir(root)).map((entry) => entry.name));
    for (const candidate of recordingNameCandidates(name)) {
      if (taken.has(candidate)) continue;
      const path = `${root}/${candidate}`;
      try {
        await fs.mkdir(path);
        return { id: candidate, name: candidate, path };
      } catch (error) {
        // Made meanwhile by someone else: try the next name.
        if (!(await fs.exists(path))) throw error;
      }
    }
    throw new Error("unreachable");
  }

  async function createFolder(name: string, parent?: string): Promise<FolderEntry> {
    if (parent === undefined) return createRecordingFolder(name);
    if (parent !== PROJECTS_FOLDER) throw new Error(`Unknown parent folder: ${parent}`);
    checkNewFolderName(name, "label");
    await existingDataRoot(context);
    const path = await projectsPath(context, name);
    await fs.mkdir(path, { recursive: true });
    return { id: name, name, path };
  }

  async function renameRecordingFolder(recordingId: string, newName: string): Promise<FolderEntry> {
    checkComponent(recordingId);
    checkNewFolderName(newName, "recording");
    const from = await libraryPath(context, recordingId);
    const to = await libraryPath(context, newName);
    await fs.rename(from, to);
    return { id: newName, name: newName, path: to };
  }

  /** Removes a recording ("id") or one of its files ("id/file name"); already gone is no error. */
  async function deleteEntry(relativePath: string): Promise<true> {
    const parts = relativePath.split("/");
    if (parts.length > 2)
      throw new InvalidNameError(relativePath, "not a recording or one of its files");
    const path = await libraryPath(context, ...parts);
    if (await fs.exists(path)) await fs.remove(path, { recursive: true });
    else context.log.log(`Folder ${relativePath} already deleted or doesn't exist`);
    return true;
  }

  async function revealFolder(recordingId: string): Promise<void> {
    await shell.run("open", [await libraryPath(context, recordingId)]);
  }

  return {
    listRecordingFolders,
    listFolderFiles,
    createFolder,
    renameRecordingFolder,
    deleteEntry,
    revealFolder,
  };
}
