// Transcribing the current file: progress while the service works, the transcript shown, its
// estimated cost added to the spend, the transcript stored with its speakers; a change of the
// speech model prices the file anew.
import { messageOf } from "../notices";
import { fileEstimates, progressPercent } from "./figures";
import { transcriptionOptions } from "./requestOptions";
import type { SessionParts } from "./sessionParts";
import type { StoreTranscript } from "./storeAndIdentify";

const PROGRESS_TICK_MS = 1000;

export function createTranscribe(
  { store, services }: SessionParts,
  storeCurrentTranscript: StoreTranscript,
) {
  const { notify, log } = services;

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
      const result = await services.transcribe(
        file,
        transcriptionOptions(services.speechModel()),
        (progress) => store.setState({ progress }),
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

  /** A change of the speech model re-prices a file of known duration. */
  function speechModelChanged() {
    store.setState((state) => fileEstimates(state.fileDuration, services.speechModel()));
  }

  return { transcribeCurrentFile, speechModelChanged };
}
