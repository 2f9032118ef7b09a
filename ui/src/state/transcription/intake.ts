// Taking a file into the work column: an upload, a finished recording, the end of a live
// session; storing it as a new recording of the library, or keeping a capture that ended
// without its file.
import { notifyFailure } from "../notices";
import { isAcceptedAudio } from "./acceptedAudio";
import { fileEstimates, megabytes } from "./figures";
import type { SessionParts } from "./sessionParts";

export interface TakenRecording {
  file: File;
  /** Seconds. */
  duration: number;
  startTime: Date;
  /** The folder the capture helper already wrote the recording into; not written again. */
  existingFolderId?: string;
}

export interface EndedLiveSession {
  file: File;
  duration?: number;
  startTime: Date;
  transcript?: string;
}

export function createIntake({ store, services }: SessionParts) {
  const { notify, log } = services;
  const estimates = (duration: number | null) => fileEstimates(duration, services.speechModel());

  /** Makes the file current: a new temporary address, no transcript, not stored yet. */
  function makeCurrent(file: File, startTime: Date | null) {
    const previous = store.getState().fileAddress;
    if (previous) URL.revokeObjectURL(previous);
    store.setState({
      currentFile: file,
      fileAddress: URL.createObjectURL(file),
      recordingStartedAt: startTime,
      transcriptText: "",
      languageCode: null,
      savedFolderId: null,
      ...estimates(null),
    });
  }

  function announceTaken(file: File) {
    notify({
      title: "Файл выбран",
      description: `${file.name} (${megabytes(file.size, 2)} МБ)`,
      status: "success",
      duration: 3000,
    });
  }

  /** Shows why the file is refused; true when it is audio. */
  function acceptOrRefuse(file: File): boolean {
    if (isAcceptedAudio(file)) return true;
    notify({
      title: "Неверный тип файла",
      description: "Пожалуйста, выберите аудио файл (mp3, wav, m4a, ogg, webm, mp4)",
      status: "error",
      duration: 5000,
    });
    return false;
  }

  /** An uploaded or dropped file: the duration comes from its metadata; stored only on request. */
  function takeUpload(file: File) {
    if (!acceptOrRefuse(file)) return;
    makeCurrent(file, null);
    announceTaken(file);
    void services.readDuration(file).then((duration) => {
      if (store.getState().currentFile === file && duration !== null) {
        store.setState(estimates(duration));
      }
    });
  }

  /** A finished recording: current at once and, with the library, stored as a new recording. */
  async function takeRecording(recording: TakenRecording) {
    if (!acceptOrRefuse(recording.file)) return;
    makeCurrent(recording.file, recording.startTime);
    store.setState(estimates(recording.duration));
    announceTaken(recording.file);
    await saveCurrentAsRecording(recording.existingFolderId);
  }

  /** The end of a live session: taken as it is, with its live transcript. */
  async function takeLiveSession(session: EndedLiveSession) {
    makeCurrent(session.file, session.startTime);
    store.setState({
      transcriptText: session.transcript ?? "",
      fileDuration: session.duration ?? null,
    });
    await saveCurrentAsRecording();
  }

  function setDragging(dragging: boolean) {
    if (store.getState().dragging !== dragging) store.setState({ dragging });
  }

  /**
   * Stores the current file as a new recording ("В Drive" and auto-save): the folder is named by
   * the typed recording name, else by the start time or now. The work column is emptied after.
   */
  async function saveCurrentAsRecording(existingFolderId?: string) {
    const library = services.library();
    const state = store.getState();
    if (!library || !state.currentFile) return;
    store.setState({ autoSaving: true });
    try {
      const content = {
        name: services.recordingName(),
        duration: state.fileDuration ?? undefined,
        transcript: state.transcriptText.trim() ? state.transcriptText : undefined,
      };
      const id =
        existingFolderId === undefined
          ? await library.recordings.saveNewRecording({
              ...content,
              startedAt: state.recordingStartedAt ?? services.now(),
              audio: state.currentFile,
            })
          : await library.recordings.finishNativeRecording({ ...content, id: existingFolderId });
      services.recordingsChanged();
      if (state.fileAddress) URL.revokeObjectURL(state.fileAddress);
      store.setState({
        currentFile: null,
        fileAddress: null,
        transcriptText: "",
        ...estimates(null),
      });
      services.clearRecordingName();
      notify({
        title: "Аудио сохранено в Google Drive",
        description: `Папка "${id}"`,
        status: "success",
        duration: 2000,
      });
    } catch (error) {
      log.error("Google Drive auto-save error:", error);
      notifyFailure(notify, "Ошибка автосохранения", error);
    } finally {
      store.setState({ autoSaving: false });
    }
  }

  /**
   * A capture that ended without its finished file (helper killed, no last event): its folder
   * is kept under the typed name with the seconds it reached, and the list shows it.
   */
  async function keepUnfinishedRecording(recording: { folderId: string; duration: number }) {
    const library = services.library();
    if (!library) return;
    try {
      await library.recordings.finishNativeRecording({
        id: recording.folderId,
        name: services.recordingName(),
        duration: recording.duration,
      });
      services.clearRecordingName();
    } catch (error) {
      log.error("Google Drive auto-save error:", error);
      notifyFailure(notify, "Ошибка автосохранения", error);
    } finally {
      services.recordingsChanged();
    }
  }

  return {
    takeUpload,
    takeRecording,
    takeLiveSession,
    keepUnfinishedRecording,
    setDragging,
    saveCurrentAsRecording,
  };
}
