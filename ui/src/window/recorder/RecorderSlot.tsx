// The recorder panel of the desktop window, built over the window's services: the capture helper
// through the host, the recording folder from the library, the finished recording handed to the
// transcription session (which keeps it under the typed name), the session told when a
// recording starts or ends.
import { useEffect, useMemo, useRef } from "react";
import type { HostServices } from "../../platform";
import { useNotify, type Notify } from "../notify";
import { useServices } from "../services";
import { AudioRecorder } from "./AudioRecorder";
import { createNativeCapture, type NativeCapture } from "./nativeCapture";

export function RecorderSlot({ host }: { host: HostServices }) {
  const { library, session, transcriptionSession } = useServices();
  const notify = useNotify();
  // Read at the moment of use: a capture is built once and must outlive a new callback.
  const latestNotify = useRef(notify);
  latestNotify.current = notify;

  const capture: NativeCapture = useMemo(() => {
    const notify: Notify = (toast) => latestNotify.current(toast);
    return createNativeCapture({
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
      onRecordingStateChange: session.recordingStateChanged,
      notify,
      now: () => new Date(),
      log: console,
    });
  }, [host, library, session, transcriptionSession]);

  useEffect(() => {
    session.attachRecorder({
      startRecording: capture.start,
      stopRecording: capture.stop,
      isRecording: capture.isRecording,
      selectDeviceForAutoRecord: () => {},
    });
    return () => session.attachRecorder(null);
  }, [capture, session]);

  return <AudioRecorder capture={capture} />;
}
