// The recorder panel of the desktop window, built over the window's services: the capture helper
// through the host, the recording folder from the library, the finished recording kept in the
// library under the typed name, the session told when a recording starts or ends.
import { useEffect, useMemo, useRef } from "react";
import type { HostServices } from "../../platform";
import { notifyFailure, useNotify, type Notify } from "../notify";
import { useServices } from "../services";
import { AudioRecorder } from "./AudioRecorder";
import { createNativeCapture, type NativeCapture } from "./nativeCapture";

export interface RecorderSlotProps {
  host: HostServices;
  /** The library's list changed (a recording was kept). */
  onRecordingKept: () => void;
}

export function RecorderSlot({ host, onRecordingKept }: RecorderSlotProps) {
  const { library, session } = useServices();
  const notify = useNotify();
  // Read at the moment of use: a capture is built once and must outlive new callbacks.
  const latest = useRef({ notify, onRecordingKept });
  latest.current = { notify, onRecordingKept };

  const capture: NativeCapture = useMemo(() => {
    const notify: Notify = (toast) => latest.current.notify(toast);
    /** Keeps the recording in its folder, renamed to the typed name, with its duration. */
    async function keep(folderId: string, duration: number, announce: boolean) {
      if (!library) return;
      try {
        const id = await library.recordings.finishNativeRecording({
          id: folderId,
          name: session.getState().recordingName,
          duration,
        });
        session.setRecordingName("");
        if (announce) {
          notify({
            title: "Аудио сохранено в Google Drive",
            description: `Папка "${id}"`,
            status: "success",
            duration: 2000,
          });
        }
      } catch (error) {
        console.error("Google Drive auto-save error:", error);
        notifyFailure(notify, "Ошибка автосохранения", error);
      } finally {
        latest.current.onRecordingKept();
      }
    }
    return createNativeCapture({
      recorder: host.recorder,
      beginRecording: async (startedAt) => {
        if (!library) throw new Error("Library services are not available");
        const made = await library.recordings.beginNativeRecording(startedAt);
        return { id: made.id, folder: made.folder };
      },
      readFile: (path) => host.fs.readFile(path),
      onRecordingComplete: (recording) => void keep(recording.folderId, recording.duration, true),
      onRecordingBroken: (recording) => void keep(recording.folderId, recording.duration, false),
      onRecordingStateChange: session.recordingStateChanged,
      notify,
      now: () => new Date(),
      log: console,
    });
  }, [host, library, session]);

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
