// The state of the recordings store: the list, the labels, and the list recordings being
// transcribed.
import type { LabelAssignments, RecordingEntry } from "../../library";

export interface RecordingsState {
  recordings: RecordingEntry[];
  /** The first read of the list runs. */
  loadingRecordings: boolean;
  /** A later read runs; the rows shown so far stay. */
  refreshing: boolean;
  /** Counts the lists read; a new list starts its paging anew. */
  listReads: number;
  labelsRootId: string | null;
  availableLabels: string[];
  assignments: LabelAssignments;
  loadingLabels: boolean;
  /** Ids of list recordings being transcribed, each with its own spinner. */
  transcribingRecordings: ReadonlySet<string>;
}

export const initialRecordingsState = (): RecordingsState => ({
  recordings: [],
  loadingRecordings: false,
  refreshing: false,
  listReads: 0,
  labelsRootId: null,
  availableLabels: [],
  assignments: new Map(),
  loadingLabels: false,
  transcribingRecordings: new Set(),
});
