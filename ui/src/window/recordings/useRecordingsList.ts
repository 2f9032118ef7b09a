// The recordings list: loading it (again after every change), search, the label filter and the
// rows shown so far.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import type { Library, RecordingEntry } from "../../library";
import { notifyFailure, type Notify } from "../../state/notices";
import { PAGE_SIZE } from "./paging";
import { filterRecordings } from "./recordingFilter";
import type { LabelsState } from "./useLabels";

export function useRecordingsList(
  recordingsIntents: Library["recordings"] | null,
  active: boolean,
  labels: Pick<LabelsState, "assignments" | "replaceAssignments">,
  notify: Notify,
) {
  const [recordings, setRecordings] = useState<RecordingEntry[]>([]);
  const [loadingRecordings, setLoadingRecordings] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [searchText, setSearchText] = useState("");
  const [labelFilter, setLabelFilter] = useState("");
  const [visibleCount, setVisibleCount] = useState(PAGE_SIZE);

  const { replaceAssignments, assignments } = labels;
  const listLength = useRef(0);
  listLength.current = recordings.length;
  const loadSequence = useRef(0);

  const loadRecordings = useCallback(async () => {
    if (!active || !recordingsIntents) return;
    const sequence = ++loadSequence.current;
    if (listLength.current === 0) setLoadingRecordings(true);
    else setRefreshing(true);
    try {
      const list = await recordingsIntents.readRecordingsList();
      if (sequence !== loadSequence.current) return;
      setRecordings(list.entries);
      setVisibleCount(PAGE_SIZE);
      replaceAssignments(list.labelAssignments);
    } catch (error) {
      console.error("Error loading recordings:", error);
      notifyFailure(notify, "Ошибка загрузки записей", error);
    } finally {
      if (sequence === loadSequence.current) {
        setLoadingRecordings(false);
        setRefreshing(false);
      }
    }
  }, [active, recordingsIntents, notify, replaceAssignments]);

  useEffect(() => {
    void loadRecordings();
  }, [loadRecordings]);

  // Typing never waits for the rows: the field takes each keystroke at once, and the list follows
  // with the rows of the latest text in a render that a further keystroke interrupts.
  const listedSearchText = useDeferredValue(searchText);
  const passing = useMemo(
    () => filterRecordings(recordings, listedSearchText, labelFilter, assignments),
    [recordings, listedSearchText, labelFilter, assignments],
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

  /** One entry changed in place (a transcript stored by a list transcription); no reload. */
  const patchRecording = useCallback((recordingId: string, patch: Partial<RecordingEntry>) => {
    setRecordings((list) =>
      list.map((entry) => (entry.id === recordingId ? { ...entry, ...patch } : entry)),
    );
  }, []);

  return {
    recordings,
    loadingRecordings,
    refreshing,
    searchText,
    labelFilter,
    visibleCount,
    passing,
    loadRecordings,
    patchRecording,
    changeSearchText,
    changeLabelFilter,
    showMore,
  };
}
