// What the window does with labels: read them at start, create one, attach one to a recording
// (making its folder when missing) and detach it.
import { PROJECTS_FOLDER } from "./names";
import type { FolderEntry, LabelAssignment, LabelAssignments } from "./records";
import type { LibraryStore } from "./store";

export interface LabelsAtStart {
  /** The projects folder, made when missing. */
  projectsFolderId: string;
  labels: string[];
  assignments: LabelAssignments;
}

export interface CreatedLabel {
  label: FolderEntry;
  /** False when a label of that name was already there. */
  created: boolean;
}

export interface AttachedLabel {
  assignment: LabelAssignment;
  /** The label's folder was made for this. */
  labelCreated: boolean;
}

export function labelIntents(store: LibraryStore) {
  async function prepareLabels(): Promise<LabelsAtStart> {
    const root = await store.ensureProjectsFolder();
    const labels = await store.listLabels();
    const assignments = await store.loadLabelAssignments();
    return { projectsFolderId: root.id, labels: labels.map((label) => label.name), assignments };
  }

  async function createLabel(name: string): Promise<CreatedLabel> {
    const existing = await store.findLabel(name);
    if (existing) return { label: existing, created: false };
    return { label: await store.createFolder(name, PROJECTS_FOLDER), created: true };
  }

  async function attachLabel(
    recordingId: string,
    recordingName: string,
    labelName: string,
  ): Promise<AttachedLabel> {
    const { label, created } = await createLabel(labelName);
    const link = await store.addLabelLink(recordingId, recordingName, label.id);
    return {
      assignment: { labelName, labelFolderId: label.id, shortcutId: link.id },
      labelCreated: created,
    };
  }

  async function detachLabel(assignment: LabelAssignment): Promise<void> {
    await store.removeLabelLink(assignment.labelFolderId, assignment.shortcutId);
  }

  return {
    prepareLabels,
    listLabels: store.listLabels,
    loadLabelAssignments: store.loadLabelAssignments,
    createLabel,
    attachLabel,
    detachLabel,
  };
}
