// The recorder panel built over the window's services. In the desktop window it records through
// the host's capture helper into a new recording folder of the library; in a browser it records
// the chosen input itself. The finished recording goes to the transcription session (the current
// file, kept in the library under the typed name where there is one); the session is told when a
// recording starts or ends and holds the panel's handle for the tray and auto-record.
import { useEffect, useMemo, useRef } from "react";
import { toMono16kWav } from "../../audio/audioConversion";
import { localSettings } from "../../services/settingsStorage";
import { useStore } from "../../state/store";
import { useNotify } from "../notify";
import type { Notify } from "../../state/notices";
import { useServices, type AppServices } from "../services";
import { AudioRecorder } from "./AudioRecorder";
import { createBrowserCapture } from "../../state/recorder/browserCapture";
import type { Capture } from "../../state/recorder/capture";
import { createInputPreview, type InputPreview } from "../../state/recorder/inputPreview";
import { createNativeCapture } from "../../state/recorder/nativeCapture";

function buildRecorder(
  { platform, library, session, transcriptionSession }: AppServices,
  notify: Notify,
): { capture: Capture; preview: InputPreview | null } {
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
          storage: localSettings(),
          hostDevices: host && (() => host.recorder.getAllInputDevices()),
          isRecording: () => capture?.isRecording() ?? false,
          notify,
          log: console,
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
      log: console,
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
      convertToWav: toMono16kWav,
      onRecordingComplete: (recording) => void transcriptionSession.takeRecording(recording),
      onRecordingStateChange,
      notify,
      now: () => new Date(),
      log: console,
    });
  }
  return { capture, preview };
}

export function RecorderSlot() {
  const services = useServices();
  const { platform, session, transcriptionSession } = services;
  const notify = useNotify();
  // Read at the moment of use: a capture is built once and must outlive a new callback.
  const latestNotify = useRef(notify);
  latestNotify.current = notify;

  const { capture, preview } = useMemo(
    () => buildRecorder(services, (toast) => latestNotify.current(toast)),
    [services],
  );
  const transcribing = useStore(transcriptionSession.store, (state) => state.transcribing);

  useEffect(() => {
    preview?.open();
    return () => {
      preview?.close();
      if (platform.mode === "browser") void capture.stop();
    };
  }, [capture, preview, platform]);

  useEffect(() => {
    session.attachRecorder({
      // A running transcription holds the recorder back, also for the tray and auto-record.
      startRecording: () =>
        transcriptionSession.store.getState().transcribing ? undefined : capture.start(),
      stopRecording: capture.stop,
      isRecording: capture.isRecording,
      selectDeviceForAutoRecord: (devices) => preview?.selectDeviceForAutoRecord(devices),
    });
    return () => session.attachRecorder(null);
  }, [capture, preview, session, transcriptionSession]);

  return (
    <AudioRecorder
      capture={capture}
      preview={preview}
      mode={platform.mode}
      disabled={transcribing}
    />
  );
}
