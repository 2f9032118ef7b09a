// The labels of the library: the projects folder, the label names and the assignments, and the
// window's handlers for creating, attaching and detaching labels.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  PROJECTS_FOLDER,
  type FolderEntry,
  type LabelAssignments,
  type Library,
  type RecordingEntry,
} from "../../library";
import { messageOf, type Notify } from "../notify";

export type LabelAction = "add" | "remove";

export interface LabelsState {
  labelsRootId: string | null;
  availableLabels: string[];
  assignments: LabelAssignments;
  loadingLabels: boolean;
  /** Takes freshly read assignments (after a list load); null keeps the current ones. */
  replaceAssignments(assignments: LabelAssignments | null): void;
  /** Forgets a deleted recording's assignments. */
  dropAssignments(recordingId: string): void;
  createLabel(name: string): Promise<FolderEntry>;
  changeLabel(entry: RecordingEntry, action: LabelAction, labelName: string): Promise<void>;
}

export function useLabels(library: Library | null, active: boolean, notify: Notify): LabelsState {
  const [labelsRootId, setLabelsRootId] = useState<string | null>(null);
  const [availableLabels, setAvailableLabels] = useState<string[]>([]);
  const [assignments, setAssignments] = useState<LabelAssignments>(() => new Map());
  const [loadingLabels, setLoadingLabels] = useState(false);
  // The handlers read the latest assignments without being remade on every change.
  const current = useRef(assignments);
  current.current = assignments;

  useEffect(() => {
    if (!active || !library) return;
    let cancelled = false;
    setLoadingLabels(true);
    void (async () => {
      try {
        const root = await library.ensureProjectsFolder();
        const labels = await library.listLabels();
        const loaded = await library.loadLabelAssignments();
        if (cancelled) return;
        setLabelsRootId(root.id);
        setAvailableLabels(labels.map((label) => label.name));
        setAssignments(loaded);
      } catch (error) {
        console.error("Error initializing labels:", error);
        if (!cancelled) {
          notify({
            title: "Ошибка загрузки ярлыков",
            description: messageOf(error),
            status: "error",
            duration: 5000,
          });
        }
      } finally {
        if (!cancelled) setLoadingLabels(false);
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [library, active, notify]);

  const replaceAssignments = useCallback((loaded: LabelAssignments | null) => {
    if (loaded) setAssignments(loaded);
  }, []);

  const dropAssignments = useCallback((recordingId: string) => {
    setAssignments((previous) => {
      if (!previous.has(recordingId)) return previous;
      const next = new Map(previous);
      next.delete(recordingId);
      return next;
    });
  }, []);

  const appendLabel = useCallback((name: string) => {
    setAvailableLabels((previous) => (previous.includes(name) ? previous : [...previous, name]));
  }, []);

  const usable = active && library !== null && labelsRootId !== null;

  const createLabel = useCallback(
    async (name: string): Promise<FolderEntry> => {
      if (!usable || !library) throw new Error("Labels are not loaded");
      try {
        const existing = await library.findLabel(name);
        if (existing) {
          notify({ title: "Ярлык уже существует", status: "warning", duration: 2000 });
          return existing;
        }
        const created = await library.createFolder(name, PROJECTS_FOLDER);
        appendLabel(name);
        notify({ title: "Ярлык создан", description: name, status: "success", duration: 2000 });
        return created;
      } catch (error) {
        console.error("Error creating label:", error);
        notify({
          title: "Ошибка создания ярлыка",
          description: messageOf(error),
          status: "error",
          duration: 5000,
        });
        throw error;
      }
    },
    [usable, library, notify, appendLabel],
  );

  const changeLabel = useCallback(
    async (entry: RecordingEntry, action: LabelAction, labelName: string) => {
      if (!usable || !library) return;
      try {
        if (action === "add") {
          let label = await library.findLabel(labelName);
          if (!label) {
            label = await library.createFolder(labelName, PROJECTS_FOLDER);
            appendLabel(labelName);
          }
          const link = await library.addLabelLink(entry.id, entry.timestamp, label.id);
          const added = { labelName, labelFolderId: label.id, shortcutId: link.id };
          setAssignments((previous) => {
            const next = new Map(previous);
            next.set(entry.id, [...(previous.get(entry.id) ?? []), added]);
            return next;
          });
          notify({
            title: "Ярлык добавлен",
            description: `${labelName} → ${entry.timestamp}`,
            status: "success",
            duration: 2000,
          });
        } else {
          const assignment = (current.current.get(entry.id) ?? []).find(
            (item) => item.labelName === labelName,
          );
          if (assignment?.shortcutId) {
            await library.removeLabelLink(assignment.labelFolderId, assignment.shortcutId);
          }
          setAssignments((previous) => {
            const next = new Map(previous);
            next.set(
              entry.id,
              (previous.get(entry.id) ?? []).filter((item) => item.labelName !== labelName),
            );
            return next;
          });
          notify({
            title: "Ярлык снят",
            description: `${labelName} ← ${entry.timestamp}`,
            status: "info",
            duration: 2000,
          });
        }
      } catch (error) {
        console.error("Error changing label:", error);
        notify({
          title: "Ошибка изменения ярлыка",
          description: messageOf(error),
          status: "error",
          duration: 5000,
        });
      }
    },
    [usable, library, notify, appendLabel],
  );

  return {
    labelsRootId,
    availableLabels,
    assignments,
    loadingLabels,
    replaceAssignments,
    dropAssignments,
    createLabel,
    changeLabel,
  };
}
