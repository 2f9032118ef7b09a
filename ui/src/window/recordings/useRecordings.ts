// The recordings list and the actions on one recording: loading, search and filter, incremental
// display, playing, the transcript box, renaming and deleting.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Library, RecordingEntry } from "../../library";
import { messageOf, type Notify } from "../notify";
import { PAGE_SIZE } from "./paging";
import { filterRecordings } from "./recordingFilter";
import type { LabelsState } from "./useLabels";

export interface PlayingRecording {
  id: string;
  /** The player's address; null while the audio loads. */
  address: string | null;
  savedDuration: number | null;
}

export interface ViewedRecording {
  id: string;
  text: string;
  loadingText: boolean;
}

export interface RecordingToDelete {
  entry: RecordingEntry;
  deleting: boolean;
}

/** Releases an in-memory address (a blob: URL); a data URL needs nothing. */
function releaseAddress(address: string | null) {
  if (address?.startsWith("blob:")) URL.revokeObjectURL(address);
}

export function useRecordings(
  library: Library | null,
  active: boolean,
  labels: LabelsState,
  notify: Notify,
) {
  const [recordings, setRecordings] = useState<RecordingEntry[]>([]);
  const [loadingRecordings, setLoadingRecordings] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [searchText, setSearchText] = useState("");
  const [labelFilter, setLabelFilter] = useState("");
  const [visibleCount, setVisibleCount] = useState(PAGE_SIZE);
  const [playing, setPlaying] = useState<PlayingRecording | null>(null);
  const [viewed, setViewed] = useState<ViewedRecording | null>(null);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [renaming, setRenaming] = useState(false);
  const [toDelete, setToDelete] = useState<RecordingToDelete | null>(null);

  const { replaceAssignments, dropAssignments, assignments } = labels;
  const listLength = useRef(0);
  listLength.current = recordings.length;
  const loadSequence = useRef(0);
  const playSequence = useRef(0);
  const playingRef = useRef(playing);
  playingRef.current = playing;

  const loadRecordings = useCallback(async () => {
    if (!active || !library) return;
    const sequence = ++loadSequence.current;
    if (listLength.current === 0) setLoadingRecordings(true);
    else setRefreshing(true);
    try {
      const list = await library.readRecordingsList();
      if (sequence !== loadSequence.current) return;
      setRecordings(list.entries);
      setVisibleCount(PAGE_SIZE);
      replaceAssignments(list.labelAssignments);
    } catch (error) {
      console.error("Error loading recordings:", error);
      notify({
        title: "Ошибка загрузки записей",
        description: messageOf(error),
        status: "error",
        duration: 5000,
      });
    } finally {
      if (sequence === loadSequence.current) {
        setLoadingRecordings(false);
        setRefreshing(false);
      }
    }
  }, [active, library, notify, replaceAssignments]);

  useEffect(() => {
    void loadRecordings();
  }, [loadRecordings]);

  const passing = useMemo(
    () => filterRecordings(recordings, searchText, labelFilter, assignments),
    [recordings, searchText, labelFilter, assignments],
  );

  const changeSearchText = useCallback((text: string) => {
    setSearchText(text);
    setVisibleCount(PAGE_SIZE);
  }, []);
  const changeLabelFilter = useCallback((label: string) => {
    setLabelFilter(label);
    setVisibleCount(PAGE_SIZE);
  }, []);
  const showMore = useCallback(() => {
    setVisibleCount((count) => (count < passing.length ? count + PAGE_SIZE : count));
  }, [passing.length]);

  const closePlayer = useCallback(() => {
    playSequence.current += 1;
    setPlaying((previous) => {
      releaseAddress(previous?.address ?? null);
      return null;
    });
  }, []);

  const play = useCallback(
    async (entry: RecordingEntry) => {
      if (!library || !entry.audio) return;
      const sequence = ++playSequence.current;
      setPlaying((previous) => {
        releaseAddress(previous?.address ?? null);
        return { id: entry.id, address: null, savedDuration: null };
      });
      try {
        const saved = await library.loadDuration(entry.id);
        const address = await library.loadAudioDataUrl(entry.id, entry.audio.name);
        if (sequence !== playSequence.current) return;
        setPlaying({
          id: entry.id,
          address,
          savedDuration: saved !== null && saved > 0 ? saved : null,
        });
      } catch (error) {
        console.error("Error loading audio:", error);
        notify({
          title: "Ошибка загрузки аудио",
          description: messageOf(error),
          status: "error",
          duration: 5000,
        });
        if (sequence === playSequence.current) setPlaying(null);
      }
    },
    [library, notify],
  );

  const playbackFailed = useCallback(() => {
    notify({ title: "Ошибка воспроизведения", status: "error", duration: 5000 });
    closePlayer();
  }, [notify, closePlayer]);

  /** The player learnt the length: keep it so that the next playback knows it at once. */
  const durationDiscovered = useCallback(
    (seconds: number) => {
      const current = playingRef.current;
      if (!library || !current) return;
      library.saveDuration(current.id, seconds).catch((error: unknown) => {
        console.error("Error saving duration:", error);
      });
    },
    [library],
  );

  const toggleTranscript = useCallback(
    async (entry: RecordingEntry) => {
      if (viewed?.id === entry.id) {
        setViewed(null);
        return;
      }
      if (!library || !entry.transcription) return;
      const transcript = entry.transcription;
      setViewed({ id: entry.id, text: "", loadingText: true });
      try {
        const text = await library.loadText(entry.id, transcript.name);
        setViewed((previous) =>
          previous?.id === entry.id ? { id: entry.id, text, loadingText: false } : previous,
        );
      } catch (error) {
        console.error("Error loading transcription:", error);
        notify({
          title: "Ошибка загрузки",
          description: messageOf(error),
          status: "error",
          duration: 5000,
        });
        setViewed((previous) => (previous?.id === entry.id ? null : previous));
      }
    },
    [library, notify, viewed?.id],
  );

  const rename = useCallback(
    async (entry: RecordingEntry, wanted: string) => {
      const newName = wanted.trim();
      if (!library || newName === "") return;
      setRenaming(true);
      try {
        // Another recording's folder must never be replaced by this one.
        if (newName !== entry.id && recordings.some((other) => other.id === newName)) {
          throw new Error(`A recording named ${newName} already exists`);
        }
        const newId = await library.renameRecording(
          entry,
          newName,
          assignments.get(entry.id) ?? [],
        );
        setPlaying((previous) =>
          previous?.id === entry.id ? { ...previous, id: newId } : previous,
        );
        setViewed((previous) =>
          previous?.id === entry.id ? { ...previous, id: newId } : previous,
        );
        await loadRecordings();
        notify({ title: "Переименовано", status: "success", duration: 2000 });
        setEditingId(null);
      } catch (error) {
        console.error("Error renaming:", error);
        notify({
          title: "Ошибка переименования",
          description: messageOf(error),
          status: "error",
          duration: 5000,
        });
      } finally {
        setRenaming(false);
      }
    },
    [library, recordings, assignments, loadRecordings, notify],
  );

  const askToDelete = useCallback((entry: RecordingEntry) => {
    setToDelete({ entry, deleting: false });
  }, []);
  const cancelDelete = useCallback(() => {
    setToDelete((previous) => (previous?.deleting ? previous : null));
  }, []);

  const confirmDelete = useCallback(async () => {
    if (!library || !toDelete) return;
    const { entry } = toDelete;
    setToDelete({ entry, deleting: true });
    try {
      for (const label of assignments.get(entry.id) ?? []) {
        try {
          await library.removeLabelLink(label.labelFolderId, label.shortcutId);
        } catch (error) {
          console.error("Could not delete shortcut:", error);
        }
      }
      await library.deleteEntry(entry.id);
      dropAssignments(entry.id);
      setToDelete(null);
      if (playingRef.current?.id === entry.id) {
        closePlayer();
        setViewed(null);
      }
      setViewed((previous) => (previous?.id === entry.id ? null : previous));
      await loadRecordings();
      notify({
        title: "Запись удалена",
        description: `Запись "${entry.timestamp}" удалена из Google Drive`,
        status: "success",
        duration: 3000,
      });
    } catch (error) {
      console.error("Error deleting recording:", error);
      notify({
        title: "Ошибка удаления",
        description: messageOf(error),
        status: "error",
        duration: 5000,
      });
      setToDelete((previous) => (previous ? { ...previous, deleting: false } : previous));
    }
  }, [library, toDelete, assignments, dropAssignments, closePlayer, loadRecordings, notify]);

  const reveal = useCallback(
    (entry: RecordingEntry) => {
      library?.revealFolder(entry.id).catch((error: unknown) => {
        console.error("Error revealing folder:", error);
      });
    },
    [library],
  );

  return {
    recordings,
    loadingRecordings,
    refreshing,
    searchText,
    labelFilter,
    visibleCount,
    passing,
    playing,
    viewed,
    editingId,
    renaming,
    toDelete,
    loadRecordings,
    changeSearchText,
    changeLabelFilter,
    showMore,
    play,
    closePlayer,
    playbackFailed,
    durationDiscovered,
    toggleTranscript,
    startRename: setEditingId,
    rename,
    askToDelete,
    cancelDelete,
    confirmDelete,
    reveal,
  };
}

export type RecordingsState = ReturnType<typeof useRecordings>;
