// The recordings of the library as the window shows them: the list (read again after every
// change, or one entry patched in place), the labels and their assignments, and the
// transcriptions of list recordings. Every feature that changes recordings tells this store.
import type { FolderEntry, RecordingEntry } from "../../library";
import { notifyFailure } from "../notices";
import { createStore, type Store } from "../store";
import { createLabelActions, type LabelAction } from "./labels";
import { createListTranscription } from "./listTranscription";
import type { RecordingsServices } from "./recordingsServices";
import { initialRecordingsState, type RecordingsState } from "./recordingsState";

export interface RecordingsStore extends Store<RecordingsState> {
  /** Reads the list again (after a change, or the refresh button). */
  reload(): Promise<void>;
  /** One entry changed in place (a stored transcript, a cut); no reload. */
  patch(recordingId: string, patch: Partial<RecordingEntry>): void;
  /** Reads the projects folder, the label names and the assignments. */
  loadLabels(): Promise<void>;
  createLabel(name: string): Promise<FolderEntry>;
  changeLabel(entry: RecordingEntry, action: LabelAction, labelName: string): Promise<void>;
  /** Forgets a deleted recording's assignments. */
  dropAssignments(recordingId: string): void;
  /** "Транскриб." of a list recording: transcript stored beside its audio, with identification. */
  transcribe(entry: RecordingEntry): Promise<void>;
}

export function createRecordingsStore(services: RecordingsServices): RecordingsStore {
  const { notify, log } = services;
  const store = createStore<RecordingsState>(initialRecordingsState());
  let loadSequence = 0;

  async function reload() {
    const library = services.library();
    if (!library) return;
    const sequence = ++loadSequence;
    if (store.getState().recordings.length === 0) store.setState({ loadingRecordings: true });
    else store.setState({ refreshing: true });
    try {
      const list = await library.recordings.readRecordingsList();
      if (sequence !== loadSequence) return;
      store.setState((state) => ({
        recordings: list.entries,
        listReads: state.listReads + 1,
        ...(list.labelAssignments ? { assignments: list.labelAssignments } : {}),
      }));
    } catch (error) {
      log.error("Error loading recordings:", error);
      notifyFailure(notify, "Ошибка загрузки записей", error);
    } finally {
      if (sequence === loadSequence)
        store.setState({ loadingRecordings: false, refreshing: false });
    }
  }

  function patch(recordingId: string, change: Partial<RecordingEntry>) {
    store.setState((state) => ({
      recordings: state.recordings.map((entry) =>
        entry.id === recordingId ? { ...entry, ...change } : entry,
      ),
    }));
  }

  const labels = createLabelActions(store, () => services.library()?.labels ?? null, notify, log);
  const transcribe = createListTranscription(store, { ...services, patch });

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    reload,
    patch,
    ...labels,
    transcribe,
  };
}
