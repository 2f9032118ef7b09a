// The trim dialog's recording: opening it with the recording's audio, storing a cut into the
// library and patching the list entry, and saving an exported clip into the downloads.
import { useCallback, useRef, useState } from "react";
import type { Library, RecordingEntry } from "../../library";
import { CUT_AUDIO_NAME } from "../../library/recordingIntents";
import { WAV_TYPE } from "../../audio/wavEncoding";
import { notifyFailure, notifySaved, type Notify } from "../../state/notices";
import { openTrimAudio, type TrimAudio } from "./trimAudio";

export interface TrimTarget {
  entry: RecordingEntry;
  audio: TrimAudio;
}

/** Saves a file into the user's downloads; answers where, when that is known. */
export type SaveDownload = (fileName: string, data: Blob) => Promise<string | null | void>;

export function useTrim(
  recordings: Library["recordings"] | null,
  patchRecording: (recordingId: string, patch: Partial<RecordingEntry>) => void,
  saveDownload: SaveDownload,
  notify: Notify,
) {
  const [target, setTarget] = useState<TrimTarget | null>(null);
  const openSequence = useRef(0);
  /** Frees the open dialog's audio address. */
  const releaseAudio = useRef<(() => void) | null>(null);
  const releaseOpenAudio = () => {
    releaseAudio.current?.();
    releaseAudio.current = null;
  };

  const open = useCallback(
    async (entry: RecordingEntry) => {
      if (!recordings || !entry.audio) return;
      const sequence = ++openSequence.current;
      releaseOpenAudio();
      try {
        const audio = await openTrimAudio(recordings, entry.id, entry.audio.name);
        if (sequence !== openSequence.current) {
          audio.release();
          return;
        }
        releaseAudio.current = audio.release;
        setTarget({ entry, audio });
      } catch (error) {
        console.error("Error opening trimmer:", error);
        notify({
          title: "Ошибка загрузки аудио",
          description: error instanceof Error ? error.message : String(error),
          status: "error",
          duration: 3000,
        });
      }
    },
    [recordings, notify],
  );

  const close = useCallback(() => {
    openSequence.current += 1;
    releaseOpenAudio();
    setTarget(null);
  }, []);

  const storeCut = useCallback(
    async (wav: Blob, start: number, end: number) => {
      if (!recordings || !target) return;
      const { entry } = target;
      const seconds = end - start;
      try {
        const stored = await recordings.storeCut(entry, wav, seconds);
        patchRecording(entry.id, {
          duration: seconds,
          audioDuration: seconds,
          transcription: null,
          audio: {
            id: CUT_AUDIO_NAME,
            name: CUT_AUDIO_NAME,
            path: stored.path ?? entry.audio?.path ?? "",
            mimeType: WAV_TYPE,
            size: wav.size,
            createdTime: Date.now(),
          },
        });
        notify({
          title: "Аудио обрезано",
          description: "Рекомендуем повторить транскрибацию",
          status: "success",
          duration: 4000,
        });
      } catch (error) {
        console.error("Error trimming:", error);
        notifyFailure(notify, "Ошибка обрезки", error);
      }
    },
    [recordings, target, patchRecording, notify],
  );

  const exportClip = useCallback(
    async (wav: Blob, fileName: string) => {
      const savedAt = await saveDownload(fileName, wav);
      notifySaved(notify, typeof savedAt === "string" ? savedAt : null);
    },
    [saveDownload, notify],
  );

  return { target, open, close, storeCut, exportClip };
}
