// The recording session of the work column: the name for the next recording, whether a
// recording runs, and the recorder panel's handle, through which the tray's item starts or stops
// a recording. The current file, its length and cost belong to the transcription session.
import type { InputDeviceInfo, RecorderService } from "../platform";
import { createStore, type Store } from "./store";

/** What the recorder panel lets the window do with it (call detection, tray item). */
export interface RecorderHandle {
  startRecording: () => Promise<void> | void;
  stopRecording: () => Promise<void> | void;
  isRecording: () => boolean;
  /** Chooses the input that a call uses, given the devices some program is using. */
  selectDeviceForAutoRecord: (runningDevices: InputDeviceInfo[]) => Promise<void> | void;
}

export interface SessionState {
  recordingName: string;
  isRecording: boolean;
}

export interface SessionStore extends Store<SessionState> {
  setRecordingName(name: string): void;
  /** The recorder panel reports that a recording started (true) or ended (false). */
  recordingStateChanged(isRecording: boolean): void;
  /** The recorder panel shows itself (or goes, with null). */
  attachRecorder(handle: RecorderHandle | null): void;
  /** The recorder panel's handle while it is shown. */
  recorder(): RecorderHandle | null;
  /** Starts a recording when none runs, else stops it (the tray's item). */
  toggleRecording(): void;
  /** Shows the recording state in the tray and follows the tray's item; returns a stop. */
  connectTray(): () => void;
}

export function createSessionStore(recorder: RecorderService | null): SessionStore {
  const store = createStore<SessionState>({ recordingName: "", isRecording: false });
  let panel: RecorderHandle | null = null;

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
    recordingStateChanged: (isRecording) => store.setState({ isRecording }),
    attachRecorder(handle) {
      panel = handle;
    },
    recorder: () => panel,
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
