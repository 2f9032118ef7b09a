// Playing one recording at a time: its audio as an address for the player, the length stored
// for formats whose length the player cannot read, and the length the player finds.
import { useCallback, useRef, useState } from "react";
import type { Library, RecordingEntry } from "../../library";
import { notifyFailure, type Notify } from "../../state/notices";

export interface PlayingRecording {
  id: string;
  /** The player's address; null while the audio loads. */
  address: string | null;
  savedDuration: number | null;
}

export function usePlayer(recordingsIntents: Library["recordings"] | null, notify: Notify) {
  const [playing, setPlaying] = useState<PlayingRecording | null>(null);
  const playSequence = useRef(0);
  const playingRef = useRef(playing);
  playingRef.current = playing;
  /** Frees the open player's address (a stream of the host's) once it is no longer played. */
  const releaseAddress = useRef<(() => void) | null>(null);

  const releaseOpenAddress = () => {
    releaseAddress.current?.();
    releaseAddress.current = null;
  };

  const closePlayer = useCallback(() => {
    playSequence.current += 1;
    releaseOpenAddress();
    setPlaying(null);
  }, []);

  const play = useCallback(
    async (entry: RecordingEntry) => {
      if (!recordingsIntents || !entry.audio) return;
      const sequence = ++playSequence.current;
      releaseOpenAddress();
      setPlaying({ id: entry.id, address: null, savedDuration: null });
      try {
        const saved = await recordingsIntents.loadDuration(entry.id);
        const audio = await recordingsIntents.loadAudioAddress(entry.id, entry.audio.name);
        if (sequence !== playSequence.current) {
          audio.release();
          return;
        }
        releaseAddress.current = audio.release;
        setPlaying({
          id: entry.id,
          address: audio.address,
          savedDuration: saved !== null && saved > 0 ? saved : null,
        });
      } catch (error) {
        console.error("Error loading audio:", error);
        notifyFailure(notify, "Ошибка загрузки аудио", error);
        if (sequence === playSequence.current) setPlaying(null);
      }
    },
    [recordingsIntents, notify],
  );

  const playbackFailed = useCallback(() => {
    notifyFailure(notify, "Ошибка воспроизведения");
    closePlayer();
  }, [notify, closePlayer]);

  /** The player learnt the length: keep it so that the next playback knows it at once. */
  const durationDiscovered = useCallback(
    (seconds: number) => {
      const current = playingRef.current;
      if (!recordingsIntents || !current) return;
      recordingsIntents.saveDuration(current.id, seconds).catch((error: unknown) => {
        console.error("Error saving duration:", error);
      });
    },
    [recordingsIntents],
  );

  /** A renamed recording keeps playing under its new id. */
  const followRename = useCallback((from: string, to: string) => {
    setPlaying((previous) => (previous?.id === from ? { ...previous, id: to } : previous));
  }, []);

  const isPlaying = useCallback((id: string) => playingRef.current?.id === id, []);

  return {
    playing,
    play,
    closePlayer,
    playbackFailed,
    durationDiscovered,
    followRename,
    isPlaying,
  };
}
