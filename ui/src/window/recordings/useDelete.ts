// Deleting a recording: the confirmation dialog, then the recording with its label links.
import { useCallback, useState } from "react";
import type { LabelAssignments, Library, RecordingEntry } from "../../library";
import { notifyFailure, type Notify } from "../../state/notices";

export interface RecordingToDelete {
  entry: RecordingEntry;
  deleting: boolean;
}

export function useDelete(
  recordingsIntents: Library["recordings"] | null,
  assignments: LabelAssignments,
  /** Called with the id once the recording is gone; the list is read anew. */
  deleted: (id: string) => Promise<void>,
  notify: Notify,
) {
  const [toDelete, setToDelete] = useState<RecordingToDelete | null>(null);

  const askToDelete = useCallback((entry: RecordingEntry) => {
    setToDelete({ entry, deleting: false });
  }, []);
  const cancelDelete = useCallback(() => {
    setToDelete((previous) => (previous?.deleting ? previous : null));
  }, []);

  const confirmDelete = useCallback(async () => {
    if (!recordingsIntents || !toDelete) return;
    const { entry } = toDelete;
    setToDelete({ entry, deleting: true });
    try {
      await recordingsIntents.deleteRecording(entry.id, assignments.get(entry.id) ?? []);
      setToDelete(null);
      await deleted(entry.id);
      notify({
        title: "Запись удалена",
        description: `Запись "${entry.timestamp}" удалена из Google Drive`,
        status: "success",
        duration: 3000,
      });
    } catch (error) {
      console.error("Error deleting recording:", error);
      notifyFailure(notify, "Ошибка удаления", error);
      setToDelete((previous) => (previous ? { ...previous, deleting: false } : previous));
    }
  }, [recordingsIntents, toDelete, assignments, deleted, notify]);

  return { toDelete, askToDelete, cancelDelete, confirmDelete };
}
