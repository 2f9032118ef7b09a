// The labels of the library: the projects folder, the label names and the assignments, and
// creating, attaching and detaching labels.
import type { FolderEntry, Library, Logger, RecordingEntry } from "../../library";
import { notifyFailure, type Notify } from "../notices";
import type { WritableStore } from "../store";
import type { RecordingsState } from "./recordingsState";

export type LabelAction = "add" | "remove";

export function createLabelActions(
  store: WritableStore<RecordingsState>,
  library: () => Library["labels"] | null,
  notify: Notify,
  log: Logger,
) {
  let loadSequence = 0;

  async function loadLabels() {
    const labels = library();
    if (!labels) return;
    const sequence = ++loadSequence;
    store.setState({ loadingLabels: true });
    try {
      const loaded = await labels.prepareLabels();
      if (sequence !== loadSequence) return;
      store.setState({
        labelsRootId: loaded.projectsFolderId,
        availableLabels: loaded.labels,
        assignments: loaded.assignments,
      });
    } catch (error) {
      log.error("Error initializing labels:", error);
      if (sequence === loadSequence) notifyFailure(notify, "Ошибка загрузки ярлыков", error);
    } finally {
      if (sequence === loadSequence) store.setState({ loadingLabels: false });
    }
  }

  /** The labels once their folder is known; null before. */
  function usable() {
    const labels = library();
    return labels !== null && store.getState().labelsRootId !== null ? labels : null;
  }

  function appendLabel(name: string) {
    store.setState((state) =>
      state.availableLabels.includes(name)
        ? {}
        : { availableLabels: [...state.availableLabels, name] },
    );
  }

  function dropAssignments(recordingId: string) {
    store.setState((state) => {
      if (!state.assignments.has(recordingId)) return {};
      const assignments = new Map(state.assignments);
      assignments.delete(recordingId);
      return { assignments };
    });
  }

  async function createLabel(name: string): Promise<FolderEntry> {
    const labels = usable();
    if (!labels) throw new Error("Labels are not loaded");
    try {
      const { label, created } = await labels.createLabel(name);
      if (!created) {
        notify({ title: "Ярлык уже существует", status: "warning", duration: 2000 });
        return label;
      }
      appendLabel(name);
      notify({ title: "Ярлык создан", description: name, status: "success", duration: 2000 });
      return label;
    } catch (error) {
      log.error("Error creating label:", error);
      notifyFailure(notify, "Ошибка создания ярлыка", error);
      throw error;
    }
  }

  async function changeLabel(entry: RecordingEntry, action: LabelAction, labelName: string) {
    const labels = usable();
    if (!labels) return;
    try {
      if (action === "add") {
        const { assignment: added, labelCreated } = await labels.attachLabel(
          entry.id,
          entry.timestamp,
          labelName,
        );
        if (labelCreated) appendLabel(labelName);
        store.setState((state) => {
          const assignments = new Map(state.assignments);
          assignments.set(entry.id, [...(state.assignments.get(entry.id) ?? []), added]);
          return { assignments };
        });
        notify({
          title: "Ярлык добавлен",
          description: `${labelName} → ${entry.timestamp}`,
          status: "success",
          duration: 2000,
        });
      } else {
        const assignment = (store.getState().assignments.get(entry.id) ?? []).find(
          (item) => item.labelName === labelName,
        );
        if (assignment?.shortcutId) await labels.detachLabel(assignment);
        store.setState((state) => {
          const assignments = new Map(state.assignments);
          assignments.set(
            entry.id,
            (state.assignments.get(entry.id) ?? []).filter((item) => item.labelName !== labelName),
          );
          return { assignments };
        });
        notify({
          title: "Ярлык снят",
          description: `${labelName} ← ${entry.timestamp}`,
          status: "info",
          duration: 2000,
        });
      }
    } catch (error) {
      log.error("Error changing label:", error);
      notifyFailure(notify, "Ошибка изменения ярлыка", error);
    }
  }

  return { loadLabels, dropAssignments, createLabel, changeLabel };
}
