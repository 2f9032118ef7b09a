// The recording and transcription session of the work column: the name for the next recording,
// whether a recording runs, the chosen file's length and its estimated cost; and the recorder
// panel's handle, through which the tray's item starts or stops a recording.
import { pricePerSecond } from "../services/transcriptionSettings";
import type { RecorderService } from "../platform";
import type { SettingsStore } from "./settings";
import { createStore, type Store } from "./store";

/** What the recorder panel lets the window do with it (call detection, tray item). */
export interface RecorderHandle {
  startRecording: () => Promise<void> | void;
  stopRecording: () => Promise<void> | void;
  isRecording: () => boolean;
  selectDeviceForAutoRecord: () => Promise<void> | void;
}

export interface FileDuration {
  minutes: number;
  seconds: number;
}

export interface SessionState {
  recordingName: string;
  isRecording: boolean;
  fileDuration: FileDuration | null;
  /** US dollars for the chosen file with the chosen model and speaker labels. */
  estimatedCost: number | null;
}

export interface SessionStore extends Store<SessionState> {
  setRecordingName(name: string): void;
  /** The recorder panel shows itself (or goes, with null). */
  attachRecorder(handle: RecorderHandle | null): void;
  /** Starts a recording when none runs, else stops it (the tray's item). */
  toggleRecording(): void;
  /** Shows the recording state in the tray and follows the tray's item; returns a stop. */
  connectTray(): () => void;
}

export function createSessionStore(
  recorder: RecorderService | null,
  settings: SettingsStore,
): SessionStore {
  const store = createStore<SessionState>({
    recordingName: "",
    isRecording: false,
    fileDuration: null,
    estimatedCost: null,
  });
  let panel: RecorderHandle | null = null;

  // A new model prices the chosen file anew.
  let model = settings.getState().speechModel;
  settings.subscribe(() => {
    const chosen = settings.getState().speechModel;
    if (chosen === model) return;
    model = chosen;
    const duration = store.getState().fileDuration;
    if (duration === null) return;
    const seconds = duration.minutes * 60 + duration.seconds;
    store.setState({ estimatedCost: seconds * pricePerSecond(chosen, true) });
  });

  function showInTray(isRecording: boolean) {
    recorder?.updateTrayIcon(isRecording).catch((error: unknown) => {
      console.warn("Tray icon update skipped:", error instanceof Error ? error.message : error);
    });
  }

  function toggleRecording() {
    if (!panel) return;
    void (panel.isRecording() ? panel.stopRecording() : panel.startRecording());
  }

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    setRecordingName: (name) => store.setState({ recordingName: name }),
    attachRecorder(handle) {
      panel = handle;
    },
    toggleRecording,
    connectTray() {
      if (recorder === null) return () => {};
      let shown = store.getState().isRecording;
      showInTray(shown);
      const stopFollowing = store.subscribe(() => {
        const { isRecording } = store.getState();
        if (isRecording === shown) return;
        shown = isRecording;
        showInTray(isRecording);
      });
      const stopListening = recorder.onTrayToggleRecording(toggleRecording);
      return () => {
        stopFollowing();
        stopListening();
      };
    },
  };
}
