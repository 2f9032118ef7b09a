// Renaming a recording from its row: the name field, and the rename with its transcript and
// label links.
import { useCallback, useState } from "react";
import type { LabelAssignments, Library, RecordingEntry } from "../../library";
import { notifyFailure, type Notify } from "../../state/notices";

export function useRename(
  recordingsIntents: Library["recordings"] | null,
  recordings: RecordingEntry[],
  assignments: LabelAssignments,
  /** Called with the old and the new id once the recording is renamed; the list is read anew. */
  renamed: (from: string, to: string) => Promise<void>,
  notify: Notify,
) {
  const [editingId, setEditingId] = useState<string | null>(null);
  const [renaming, setRenaming] = useState(false);

  const rename = useCallback(
    async (entry: RecordingEntry, wanted: string) => {
      const newName = wanted.trim();
      if (!recordingsIntents || newName === "") return;
      setRenaming(true);
      try {
        // Another recording's folder must never be replaced by this one.
        if (newName !== entry.id && recordings.some((other) => other.id === newName)) {
          throw new Error(`A recording named ${newName} already exists`);
        }
        const newId = await recordingsIntents.renameRecording(
          entry,
          newName,
          assignments.get(entry.id) ?? [],
        );
        await renamed(entry.id, newId);
        notify({ title: "Переименовано", status: "success", duration: 2000 });
        setEditingId(null);
      } catch (error) {
        console.error("Error renaming:", error);
        notifyFailure(notify, "Ошибка переименования", error);
      } finally {
        setRenaming(false);
      }
    },
    [recordingsIntents, recordings, assignments, renamed, notify],
  );

  return { editingId, renaming, startRename: setEditingId, rename };
}
