// The recordings list as the library column shows it: the recordings store's list with the
// search, the label filter and the rows shown so far.
import { useCallback, useDeferredValue, useEffect, useMemo, useState } from "react";
import type { RecordingsStore } from "../../state/recordings/recordings";
import { useStore } from "../../state/store";
import { PAGE_SIZE } from "./paging";
import { filterRecordings } from "./recordingFilter";

export function useRecordingsList(store: RecordingsStore) {
  const recordings = useStore(store, (state) => state.recordings);
  const assignments = useStore(store, (state) => state.assignments);
  const listReads = useStore(store, (state) => state.listReads);
  const [searchText, setSearchText] = useState("");
  const [labelFilter, setLabelFilter] = useState("");
  const [visibleCount, setVisibleCount] = useState(PAGE_SIZE);

  // A list read anew starts with its first page.
  useEffect(() => setVisibleCount(PAGE_SIZE), [listReads]);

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

  return {
    searchText,
    labelFilter,
    visibleCount,
    passing,
    changeSearchText,
    changeLabelFilter,
    showMore,
  };
}
