// The recorder of the window, built once over the window's services. In the desktop window it
// records through the host's capture helper into a new recording folder of the library; in a
// browser it records the chosen input itself. The finished recording goes to the transcription
// session (the current file, kept in the library under the typed name where there is one); the
// recording session is told when a recording starts or ends, and its handle serves the tray and
// auto-record.
import type { Library } from "../../library";
import type { Platform } from "../../platform";
import type { SettingsStorage } from "../../services/settingsStorage";
import type { Notify } from "../notices";
import type { RecorderHandle, SessionStore } from "../session";
import type { TranscriptionSession } from "../transcription/transcriptionSession";
import { createBrowserCapture } from "./browserCapture";
import type { Capture } from "./capture";
import { createInputPreview, type InputPreview } from "./inputPreview";
import { createNativeCapture } from "./nativeCapture";

export interface RecorderServices {
  platform: Platform;
  library: Library | null;
  session: SessionStore;
  transcriptionSession: TranscriptionSession;
  storage: SettingsStorage | undefined;
  convertToWav(input: Blob): Promise<Blob>;
  notify: Notify;
  log: Pick<Console, "log" | "warn" | "error">;
}

export interface Recorder {
  capture: Capture;
  /** The input chooser and its preview; a browser only. */
  preview: InputPreview | null;
  /** What the tray and auto-record start and stop. */
  handle: RecorderHandle;
}

export function createRecorder({
  platform,
  library,
  session,
  transcriptionSession,
  storage,
  convertToWav,
  notify,
  log,
}: RecorderServices): Recorder {
  const { host } = platform;
  let capture: Capture | null = null;
  // The desktop window records through the helper, which takes the default input whatever the
  // page would choose; a preview there would only hold the microphone open and draw at every
  // frame while the window waits. So only a browser previews and lists inputs.
  const media = host === null ? globalThis.navigator?.mediaDevices : undefined;
  const preview =
    media === undefined
      ? null
      : createInputPreview({
          mode: platform.mode,
          media,
          createAudioContext: () => new AudioContext(),
          storage,
          hostDevices: host && (() => host.recorder.getAllInputDevices()),
          isRecording: () => capture?.isRecording() ?? false,
          notify,
          log,
        });
  const onRecordingStateChange = session.recordingStateChanged;
  if (host !== null) {
    capture = createNativeCapture({
      recorder: host.recorder,
      beginRecording: async (startedAt) => {
        if (!library) throw new Error("Library services are not available");
        return library.recordings.beginNativeRecording(startedAt);
      },
      readFile: (path) => host.fs.readFile(path),
      onRecordingComplete: (recording) =>
        void transcriptionSession.takeRecording({
          file: recording.file,
          duration: recording.duration,
          startTime: recording.startTime,
          existingFolderId: recording.folderId,
        }),
      onRecordingBroken: (recording) =>
        void transcriptionSession.keepUnfinishedRecording(recording),
      onRecordingStateChange,
      notify,
      now: () => new Date(),
      log,
    });
  } else {
    capture = createBrowserCapture({
      openInput: async () => {
        if (!preview) throw new Error("Браузер не поддерживает запись аудио");
        return preview.streamForRecording();
      },
      isTypeSupported: (type) => MediaRecorder.isTypeSupported(type),
      createRecorder: (stream, mimeType) => new MediaRecorder(stream, { mimeType }),
      createAudioContext: () => new AudioContext(),
      convertToWav,
      onRecordingComplete: (recording) => void transcriptionSession.takeRecording(recording),
      onRecordingStateChange,
      notify,
      now: () => new Date(),
      log,
    });
  }
  const recording = capture;
  const handle: RecorderHandle = {
    // A running transcription holds the recorder back, also for the tray and auto-record.
    startRecording: () =>
      transcriptionSession.store.getState().transcribing ? undefined : recording.start(),
    stopRecording: recording.stop,
    isRecording: recording.isRecording,
    selectDeviceForAutoRecord: (devices) => preview?.selectDeviceForAutoRecord(devices),
  };
  return { capture: recording, preview, handle };
}
