// Which recordings the list shows: search by display name and the label filter.
import type { LabelAssignments, RecordingEntry } from "../../library";
import { displayName } from "./displayName";

/**
 * The name matches when it contains the query, or when the query's characters occur in the name
 * in order (one walk over the name); both compared in lower case.
 */
export function matchesQuery(name: string, query: string): boolean {
  const haystack = name.toLowerCase();
  const needle = query.toLowerCase();
  if (haystack.includes(needle)) return true;
  let consumed = 0;
  for (let index = 0; index < haystack.length && consumed < needle.length; index += 1) {
    if (haystack[index] === needle[consumed]) consumed += 1;
  }
  return consumed === needle.length;
}

export function filterRecordings(
  recordings: RecordingEntry[],
  searchText: string,
  labelFilter: string,
  assignments: LabelAssignments,
): RecordingEntry[] {
  const query = searchText.trim();
  return recordings.filter(
    (entry) =>
      (query === "" || matchesQuery(displayName(entry.timestamp), query)) &&
      (labelFilter === "" ||
        (assignments.get(entry.id) ?? []).some((label) => label.labelName === labelFilter)),
  );
}
