// The labels of the library: the projects folder, the label names and the assignments, and the
// window's handlers for creating, attaching and detaching labels.
import { useCallback, useEffect, useRef, useState } from "react";
import type { FolderEntry, LabelAssignments, Library, RecordingEntry } from "../../library";
import { notifyFailure, type Notify } from "../../state/notices";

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

export function useLabels(
  library: Library["labels"] | null,
  active: boolean,
  notify: Notify,
): LabelsState {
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
        const loaded = await library.prepareLabels();
        if (cancelled) return;
        setLabelsRootId(loaded.projectsFolderId);
        setAvailableLabels(loaded.labels);
        setAssignments(loaded.assignments);
      } catch (error) {
        console.error("Error initializing labels:", error);
        if (!cancelled) notifyFailure(notify, "Ошибка загрузки ярлыков", error);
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
        const { label, created } = await library.createLabel(name);
        if (!created) {
          notify({ title: "Ярлык уже существует", status: "warning", duration: 2000 });
          return label;
        }
        appendLabel(name);
        notify({ title: "Ярлык создан", description: name, status: "success", duration: 2000 });
        return label;
      } catch (error) {
        console.error("Error creating label:", error);
        notifyFailure(notify, "Ошибка создания ярлыка", error);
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
          const { assignment: added, labelCreated } = await library.attachLabel(
            entry.id,
            entry.timestamp,
            labelName,
          );
          if (labelCreated) appendLabel(labelName);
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
          if (assignment?.shortcutId) await library.detachLabel(assignment);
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
        notifyFailure(notify, "Ошибка изменения ярлыка", error);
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
