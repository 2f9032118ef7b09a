import { existingDataRoot, libraryPath, projectsPath, type LibraryContext } from "./libraryContext";
import { checkComponent, PROJECTS_FOLDER } from "./names";
import type { ListedLabel } from "../platform/types";
import type { FolderEntry, LabelAssignments } from "./records";

const isHidden = (name: string) => name.startsWith(".");

/** The assignments of every recording, from the label folders and the names of their links. */
export function assignmentsFrom(labels: ListedLabel[]): LabelAssignments {
  const assignments: LabelAssignments = new Map();
  for (const label of labels) {
    for (const link of label.links) {
      const list = assignments.get(link) ?? [];
      list.push({ labelName: label.name, labelFolderId: label.name, shortcutId: link });
      assignments.set(link, list);
    }
  }
  return assignments;
}

export function labelOperations(context: LibraryContext) {
  const { fs, shell } = context.platform;

  async function ensureProjectsFolder(): Promise<FolderEntry> {
    await existingDataRoot(context);
    const path = await projectsPath(context);
    if (!(await fs.exists(path))) await fs.mkdir(path, { recursive: true });
    return { id: PROJECTS_FOLDER, name: PROJECTS_FOLDER, path };
  }

  async function listLabels(): Promise<FolderEntry[]> {
    const projects = await projectsPath(context);
    if (!(await fs.exists(projects))) return [];
    const entries = await fs.readDir(projects);
    return entries
      .filter((entry) => entry.isDirectory && !isHidden(entry.name))
      .map((entry) => ({ id: entry.name, name: entry.name, path: `${projects}/${entry.name}` }));
  }

  async function findLabel(name: string): Promise<FolderEntry | null> {
    return (await listLabels()).find((label) => label.name === name) ?? null;
  }

  async function loadLabelAssignments(): Promise<LabelAssignments> {
    const labels: ListedLabel[] = [];
    for (const label of await listLabels()) {
      const links = (await fs.readDir(label.path))
        .filter((entry) => entry.isSymlink && !isHidden(entry.name))
        .map((entry) => entry.name);
      labels.push({ name: label.name, links });
    }
    return assignmentsFrom(labels);
  }

  /**
   * Links the label to the recording with `ln -s`. A link that is already there is kept as it is
   * (ln would otherwise put a second link inside the recording folder it points to), and a
   * failing ln is reported.
   */
  async function addLabelLink(
    recordingId: string,
    recordingName: string,
    labelId: string,
  ): Promise<{ id: string; name: string }> {
    checkComponent(recordingName);
    const target = await libraryPath(context, recordingId);
    const link = await projectsPath(context, labelId, recordingName);
    if (await fs.exists(link)) return { id: recordingName, name: recordingName };
    const result = await shell.run("ln", ["-s", target, link]);
    if (result.code !== 0) {
      throw new Error(
        `ln failed to link ${link}: ${result.stderr.trim() || `exit ${result.code}`}`,
      );
    }
    return { id: recordingName, name: recordingName };
  }

  /** Removes the link (never its target); a link whose recording is gone is left alone. */
  async function removeLabelLink(labelId: string, linkId: string): Promise<true> {
    const link = await projectsPath(context, labelId, linkId);
    if (await fs.exists(link)) await fs.remove(link);
    else context.log.log(`Shortcut ${linkId} already deleted or doesn't exist`);
    return true;
  }

  return {
    ensureProjectsFolder,
    listLabels,
    findLabel,
    loadLabelAssignments,
    addLabelLink,
    removeLabelLink,
  };
}
