// The host's one-call recordings listing, answered by the stand-in desktop over a file service:
// the same reads, in the same form (see the host's RecordingListing).
import type {
  FileSystemService,
  ListedFile,
  ListedFolder,
  ListedLabel,
  RecordingsListing,
} from "../src/platform/types";

const PROJECTS_FOLDER = "Проекты";
const isHidden = (name: string) => name.startsWith(".");
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function readFolder(fs: FileSystemService, path: string, name: string) {
  try {
    const stat = await fs.stat(path);
    const files: ListedFile[] = [];
    let meta: string | null = null;
    for (const entry of await fs.readDir(path)) {
      if (entry.isDirectory || isHidden(entry.name)) continue;
      const filePath = `${path}/${entry.name}`;
      files.push({ name: entry.name, stat: await fs.stat(filePath) });
      if (entry.name === "meta.json") meta = await fs.readTextFile(filePath).catch(() => null);
    }
    return { name, stat, files, meta };
  } catch (error) {
    return { name, error: messageOf(error) };
  }
}

async function readLabels(fs: FileSystemService, projects: string): Promise<ListedLabel[]> {
  if (!(await fs.exists(projects))) return [];
  const labels: ListedLabel[] = [];
  for (const entry of await fs.readDir(projects)) {
    if (!entry.isDirectory || isHidden(entry.name)) continue;
    const links = (await fs.readDir(`${projects}/${entry.name}`))
      .filter((link) => link.isSymlink && !isHidden(link.name))
      .map((link) => link.name);
    labels.push({ name: entry.name, links });
  }
  return labels;
}

export async function listRecordingsThrough(
  fs: FileSystemService,
  dataRoot: string,
): Promise<RecordingsListing> {
  const root = dataRoot.length > 1 ? dataRoot.replace(/\/+$/, "") : dataRoot;
  const folders: ListedFolder[] = [];
  for (const entry of await fs.readDir(root)) {
    if (!entry.isDirectory || isHidden(entry.name) || entry.name === PROJECTS_FOLDER) continue;
    folders.push(await readFolder(fs, `${root}/${entry.name}`, entry.name));
  }
  try {
    return { folders, labels: await readLabels(fs, `${root}/${PROJECTS_FOLDER}`) };
  } catch (error) {
    return { folders, labelsError: messageOf(error) };
  }
}
