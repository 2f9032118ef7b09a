// "Транскриб." of a list recording: its audio read from the library and transcribed, the
// transcript stored beside the audio with its speaker identification, the list entry patched,
// the spend added. Several recordings may run at once, each marked while it runs.
import type { RecordingEntry } from "../../library";
import { pricePerSecond } from "../../services/transcriptionSettings";
import { notifyFailure } from "../notices";
import type { WritableStore } from "../store";
import { storeIdentification } from "../transcription/storeAndIdentify";
import { transcriptionOptions } from "../transcription/requestOptions";
import type { RecordingsServices } from "./recordingsServices";
import type { RecordingsState } from "./recordingsState";

export function createListTranscription(
  store: WritableStore<RecordingsState>,
  services: RecordingsServices & {
    patch(recordingId: string, patch: Partial<RecordingEntry>): void;
  },
) {
  const { notify, log } = services;

  function mark(recordingId: string, running: boolean) {
    store.setState((state) => {
      const ids = new Set(state.transcribingRecordings);
      if (running) ids.add(recordingId);
      else ids.delete(recordingId);
      return { transcribingRecordings: ids };
    });
  }

  return async function transcribe(entry: RecordingEntry) {
    const library = services.library();
    const audioEntry = entry.audio;
    if (!library || !audioEntry || store.getState().transcribingRecordings.has(entry.id)) return;
    mark(entry.id, true);
    try {
      const blob = await library.recordings.loadAudioBlob(entry.id, audioEntry.name);
      const audio = new File([blob], audioEntry.name, {
        type: audioEntry.mimeType || "audio/webm",
      });
      const model = services.speechModel();
      const result = await services.transcribe(audio, transcriptionOptions(model));
      const transcriptName = `${entry.timestamp}.txt`;
      const stored = await library.recordings.saveTextFile(entry.id, result.text, transcriptName);
      await storeIdentification(
        services,
        library,
        entry.id,
        transcriptName,
        audio,
        result.text,
        result.raw,
      );
      services.patch(entry.id, {
        transcription: {
          id: stored.id,
          name: stored.name,
          path: stored.path ?? "",
          mimeType: "text/plain",
          size: new Blob([result.text]).size,
          createdTime: services.now().getTime(),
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
      mark(entry.id, false);
    }
  };
}
