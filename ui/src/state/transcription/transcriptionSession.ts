// The transcription session of the window: taking a file (upload, recording, live session),
// storing it as a new recording, transcribing it with progress, storing the transcript with
// its speaker identification, and transcribing recordings of the list.
import type { RecordingEntry } from "../../library";
import { identifyTranscriptSpeakers } from "../../services/speakerIdentification";
import { pricePerSecond } from "../../services/transcriptionSettings";
import type { Transcript, TranscriptionOptions } from "../../services/transcriptTypes";
import { messageOf, notifyFailure, notifySaved } from "../notices";
import { isAcceptedAudio } from "./acceptedAudio";
import {
  estimatedCost,
  estimatedSeconds,
  megabytes,
  progressPercent,
  transcriptDownloadName,
} from "./figures";
import type { TranscriptionLibrary, TranscriptionSessionServices } from "./sessionServices";
import { initialSessionState, type TranscriptionSessionState } from "./sessionState";
import { createStore, type Store } from "../store";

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

/** What the session changed in the recordings list, for the list to follow. */
export type RecordingsChange =
  { type: "reload" } | { type: "patch"; recordingId: string; patch: Partial<RecordingEntry> };

const PROGRESS_TICK_MS = 1000;

export function createTranscriptionSession(services: TranscriptionSessionServices) {
  const store = createStore<TranscriptionSessionState>(initialSessionState());
  const { notify, log } = services;
  const listWatchers = new Set<(change: RecordingsChange) => void>();
  const changeList = (change: RecordingsChange) => {
    for (const watcher of [...listWatchers]) watcher(change);
  };

  const options = (): TranscriptionOptions => ({
    speakerLabels: true,
    languageDetection: true,
    speechModel: services.speechModel(),
  });

  function estimatesFor(duration: number | null) {
    if (duration === null)
      return { fileDuration: null, estimatedCost: null, estimatedSeconds: null };
    return {
      fileDuration: duration,
      estimatedCost: estimatedCost(duration, services.speechModel()),
      estimatedSeconds: estimatedSeconds(duration),
    };
  }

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
      ...estimatesFor(null),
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
        store.setState(estimatesFor(duration));
      }
    });
  }

  /** A finished recording: current at once and, with the library, stored as a new recording. */
  async function takeRecording(recording: TakenRecording) {
    if (!acceptOrRefuse(recording.file)) return;
    makeCurrent(recording.file, recording.startTime);
    store.setState(estimatesFor(recording.duration));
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
      changeList({ type: "reload" });
      if (state.fileAddress) URL.revokeObjectURL(state.fileAddress);
      store.setState({
        currentFile: null,
        fileAddress: null,
        transcriptText: "",
        ...estimatesFor(null),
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
      changeList({ type: "reload" });
    }
  }

  /** Identification of a stored transcript; its names replace the stored text when found. */
  async function storeIdentification(
    library: TranscriptionLibrary,
    folderId: string,
    transcriptName: string,
    audio: Blob,
    text: string,
    raw: Transcript,
  ) {
    const outcome = await identifyTranscriptSpeakers(
      { audio, text, transcriptId: raw.id ?? null, utterances: raw.utterances ?? [] },
      {
        loadSpeakerDirectory: () => library.speakers.loadSpeakerDirectory(),
        identifySpeakers: services.identifySpeakers,
        log,
        now: services.now,
      },
    );
    if (outcome.error !== undefined) {
      notify({
        title: "Распознавание голосов не удалось",
        description: outcome.error,
        status: "warning",
        duration: 4000,
      });
    }
    if (outcome.text !== text) {
      await library.recordings.updateTextFile(folderId, transcriptName, outcome.text);
    }
    await library.speakers.saveRecordingSpeakerMeta(folderId, outcome.meta);
  }

  /** Stores the shown transcript with the current file ("Сохранить в GDrive", and after transcribing). */
  async function storeCurrentTranscript(raw?: Transcript) {
    const library = services.library();
    const { currentFile, transcriptText, savedFolderId, recordingStartedAt } = store.getState();
    if (!library || !currentFile || !transcriptText) return;
    store.setState({ savingTranscript: true });
    try {
      let folderId = savedFolderId;
      if (folderId === null) {
        // A new recording named by its start time, with the audio and the transcript.
        folderId = await library.recordings.saveNewRecording({
          startedAt: recordingStartedAt ?? services.now(),
          audio: currentFile,
          transcript: transcriptText,
        });
        store.setState({ savedFolderId: folderId });
      } else {
        await library.recordings.saveTextFile(folderId, transcriptText, `${folderId}.txt`);
      }
      const transcriptName = `${folderId}.txt`;
      if (raw) {
        await storeIdentification(
          library,
          folderId,
          transcriptName,
          currentFile,
          transcriptText,
          raw,
        );
      }
      changeList({ type: "reload" });
      notify({
        title: "Сохранено в Google Drive!",
        description: `Запись "${folderId}" сохранена`,
        status: "success",
        duration: 3000,
      });
    } catch (error) {
      log.error("Google Drive save error:", error);
      notifyFailure(notify, "Ошибка сохранения", error);
    } finally {
      store.setState({ savingTranscript: false });
    }
  }

  function tickProgress() {
    const { transcriptionStartedAt, estimatedSeconds: estimate } = store.getState();
    if (transcriptionStartedAt === null) return;
    const elapsed = Math.floor((services.now().getTime() - transcriptionStartedAt) / 1000);
    store.setState({
      elapsedSeconds: elapsed,
      ...(estimate ? { progressPercent: progressPercent(elapsed, estimate) } : {}),
    });
  }

  async function transcribeCurrentFile() {
    const file = store.getState().currentFile;
    if (!file || store.getState().transcribing) return;
    store.setState({
      transcribing: true,
      transcriptText: "",
      languageCode: null,
      progress: { stage: "uploading", status: "processing" },
      transcriptionStartedAt: services.now().getTime(),
      elapsedSeconds: 0,
      progressPercent: 0,
    });
    const timer = setInterval(tickProgress, PROGRESS_TICK_MS);
    try {
      const result = await services.transcribe(file, options(), (progress) =>
        store.setState({ progress }),
      );
      const languageCode = result.raw.language_code || null;
      store.setState({ transcriptText: result.text, languageCode, progressPercent: 100 });
      const cost = store.getState().estimatedCost;
      if (cost !== null) services.addSpend(cost);
      notify({
        title: "Транскрибация завершена!",
        description: `С определением спикеров${languageCode ? ` • Язык: ${languageCode.toUpperCase()}` : ""}`,
        status: "success",
        duration: 5000,
      });
      await storeCurrentTranscript(result.raw);
    } catch (error) {
      log.error("Transcription error:", error);
      notify({
        title: "Ошибка транскрибации",
        description: messageOf(error),
        status: "error",
        duration: 10_000,
      });
    } finally {
      clearInterval(timer);
      store.setState({
        transcribing: false,
        progress: null,
        transcriptionStartedAt: null,
        elapsedSeconds: 0,
        progressPercent: 0,
      });
    }
  }

  function markListTranscription(recordingId: string, running: boolean) {
    store.setState((state) => {
      const ids = new Set(state.transcribingRecordings);
      if (running) ids.add(recordingId);
      else ids.delete(recordingId);
      return { transcribingRecordings: ids };
    });
  }

  /** "Транскриб." of a list recording: transcript stored beside its audio, with identification. */
  async function transcribeListRecording(entry: RecordingEntry) {
    const library = services.library();
    const audioEntry = entry.audio;
    if (!library || !audioEntry || store.getState().transcribingRecordings.has(entry.id)) return;
    markListTranscription(entry.id, true);
    try {
      const blob = await library.recordings.loadAudioBlob(entry.id, audioEntry.name);
      const audio = new File([blob], audioEntry.name, {
        type: audioEntry.mimeType || "audio/webm",
      });
      const model = services.speechModel();
      const result = await services.transcribe(audio, { ...options(), speechModel: model });
      const transcriptName = `${entry.timestamp}.txt`;
      const stored = await library.recordings.saveTextFile(entry.id, result.text, transcriptName);
      await storeIdentification(library, entry.id, transcriptName, audio, result.text, result.raw);
      changeList({
        type: "patch",
        recordingId: entry.id,
        patch: {
          transcription: {
            id: stored.id,
            name: stored.name,
            path: stored.path ?? "",
            mimeType: "text/plain",
            size: new Blob([result.text]).size,
            createdTime: services.now().getTime(),
          },
        },
      });
      const seconds = result.raw.audio_duration;
      if (typeof seconds === "number") services.addSpend(seconds * pricePerSecond(model, true));
      notify({
        title: `Транскрибация завершена: ${entry.timestamp}`,
        status: "success",
        duration: 3000,
      });
    } catch (error) {
      log.error("Transcription error:", error);
      notifyFailure(notify, "Ошибка транскрибации", error);
    } finally {
      markListTranscription(entry.id, false);
    }
  }

  /** A change of the speech model re-prices a file of known duration. */
  function speechModelChanged() {
    store.setState((state) => estimatesFor(state.fileDuration));
  }

  /** Runs a copy or download; a failure is shown, not thrown. */
  async function deliver(run: () => Promise<void>) {
    try {
      await run();
    } catch (error) {
      log.error("Copy or download failed:", error);
      notifyFailure(notify, "Ошибка", error);
    }
  }

  /** Saves into the downloads; the toast says where, or `browserTitle` in a browser. */
  function download(fileName: string, data: Blob, browserTitle: string) {
    return deliver(async () =>
      notifySaved(notify, await services.saveDownload(fileName, data), browserTitle),
    );
  }

  async function downloadCurrentFile() {
    const file = store.getState().currentFile;
    if (file) await download(file.name, file, "Скачивание началось");
  }

  async function copyTranscript() {
    const text = store.getState().transcriptText;
    await deliver(async () => {
      await services.copyText(text);
      notify({ title: "Скопировано в буфер обмена!", status: "success", duration: 2000 });
    });
  }

  async function downloadTranscript() {
    const text = new Blob([store.getState().transcriptText], { type: "text/plain;charset=utf-8" });
    await download(transcriptDownloadName(services.now()), text, "Скачано!");
  }

  /** Follows the session's changes to the recordings list; returns a function that stops it. */
  function watchRecordings(watcher: (change: RecordingsChange) => void) {
    listWatchers.add(watcher);
    return () => void listWatchers.delete(watcher);
  }

  return {
    store: store as Store<TranscriptionSessionState>,
    watchRecordings,
    takeUpload,
    takeRecording,
    keepUnfinishedRecording,
    takeLiveSession,
    setDragging,
    saveCurrentAsRecording,
    storeCurrentTranscript,
    transcribeCurrentFile,
    transcribeListRecording,
    speechModelChanged,
    downloadCurrentFile,
    copyTranscript,
    downloadTranscript,
  };
}

export type TranscriptionSession = ReturnType<typeof createTranscriptionSession>;
