import {
  createdTimeOf,
  dataRoot,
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
    const folder = await libraryPath(context, recordingId);
    const entries = await fs.readDir(folder);
    return Promise.all(
      entries
        .filter((entry) => !entry.isDirectory && !isHidden(entry.name))
        .map(async (entry): Promise<FileEntry> => {
          const path = `${folder}/${entry.name}`;
          const info = await fs.stat(path);
          return {
            id: entry.name,
            name: entry.name,
            path,
            mimeType: listingMimeType(entry.name),
            size: info.size,
            createdTime: createdTimeOf(info),
          };
        }),
    );
  }

  /**
   * Creates the folder of a new recording. The wanted name is used when nothing is there yet or
   * only an empty folder; otherwise the first free name among "name (2)", "name (3)", … is taken,
   * so an existing recording is never written into. Callers go on with the returned id.
   */
  async function createRecordingFolder(name: string): Promise<FolderEntry> {
    checkNewFolderName(name, "recording");
    const root = await dataRoot(context);
    await fs.mkdir(root, { recursive: true });
    const existing = new Map((await fs.readDir(root)).map((entry) => [entry.name, entry]));
    for (const candidate of recordingNameCandidates(name)) {
      if (candidate === PROJECTS_FOLDER) continue;
      const path = `${root}/${candidate}`;
      const entry = existing.get(candidate);
      if (entry) {
        if (entry.isDirectory && (await holdsNothing(path)))
          return { id: candidate, name: candidate, path };
        continue;
      }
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

  async function holdsNothing(folder: string): Promise<boolean> {
    return (await fs.readDir(folder)).every((entry) => isHidden(entry.name));
  }

  async function createFolder(name: string, parent?: string): Promise<FolderEntry> {
    if (parent === undefined) return createRecordingFolder(name);
    if (parent !== PROJECTS_FOLDER) throw new Error(`Unknown parent folder: ${parent}`);
    checkNewFolderName(name, "label");
    const path = await projectsPath(context, name);
    await fs.mkdir(path, { recursive: true });
    return { id: name, name, path };
  }

  async function getRecordingFolderPath(name: string): Promise<string> {
    return (await createRecordingFolder(name)).path;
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
    getRecordingFolderPath,
    renameRecordingFolder,
    deleteEntry,
    revealFolder,
  };
}
