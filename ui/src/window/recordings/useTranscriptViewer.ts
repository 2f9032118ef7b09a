// The transcript box under a recording's row: opened and closed by the row's button.
import { useCallback, useState } from "react";
import type { Library, RecordingEntry } from "../../library";
import { notifyFailure, type Notify } from "../../state/notices";

export interface ViewedRecording {
  id: string;
  text: string;
  loadingText: boolean;
}

export function useTranscriptViewer(
  recordingsIntents: Library["recordings"] | null,
  notify: Notify,
) {
  const [viewed, setViewed] = useState<ViewedRecording | null>(null);

  const toggleTranscript = useCallback(
    async (entry: RecordingEntry) => {
      if (viewed?.id === entry.id) {
        setViewed(null);
        return;
      }
      if (!recordingsIntents || !entry.transcription) return;
      const transcript = entry.transcription;
      setViewed({ id: entry.id, text: "", loadingText: true });
      try {
        const text = await recordingsIntents.loadText(entry.id, transcript.name);
        setViewed((previous) =>
          previous?.id === entry.id ? { id: entry.id, text, loadingText: false } : previous,
        );
      } catch (error) {
        console.error("Error loading transcription:", error);
        notifyFailure(notify, "Ошибка загрузки", error);
        setViewed((previous) => (previous?.id === entry.id ? null : previous));
      }
    },
    [recordingsIntents, notify, viewed?.id],
  );

  /** A renamed recording keeps its open transcript. */
  const followRename = useCallback((from: string, to: string) => {
    setViewed((previous) => (previous?.id === from ? { ...previous, id: to } : previous));
  }, []);

  /** Closes the box, or only the box of `id` when given. */
  const closeTranscript = useCallback((id?: string) => {
    setViewed((previous) => (id === undefined || previous?.id === id ? null : previous));
  }, []);

  /** The open transcript of `id` shows its new text (after its speakers were named). */
  const showText = useCallback((id: string, text: string) => {
    setViewed((previous) => (previous?.id === id ? { ...previous, text } : previous));
  }, []);

  return { viewed, toggleTranscript, followRename, closeTranscript, showText };
}
