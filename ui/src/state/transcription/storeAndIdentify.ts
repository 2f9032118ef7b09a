// Storing a transcript with its speakers: the current file's transcript stored in its recording
// (a new one, or the one it is already in), then its speakers identified by their voiceprints,
// the names of sure matches written into the stored text and the identification kept beside the
// recording. A failed identification keeps the transcript and shows a warning.
import { identifyTranscriptSpeakers } from "../../services/speakerIdentification";
import type { Transcript } from "../../services/transcriptTypes";
import { notifyFailure } from "../notices";
import type { SessionParts } from "./sessionParts";
import type { TranscriptionLibrary, TranscriptionSessionServices } from "./sessionServices";

export type IdentificationServices = Pick<
  TranscriptionSessionServices,
  "identifySpeakers" | "notify" | "log" | "now"
>;

export async function storeIdentification(
  services: IdentificationServices,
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
      log: services.log,
      now: services.now,
    },
  );
  if (outcome.error !== undefined) {
    services.notify({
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

export type StoreTranscript = (raw?: Transcript) => Promise<void>;

export function createTranscriptStorage({ store, services }: SessionParts) {
  const { notify, log } = services;

  /** Stores the shown transcript with the current file ("Сохранить в GDrive", and after transcribing). */
  const storeCurrentTranscript: StoreTranscript = async (raw) => {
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
          services,
          library,
          folderId,
          transcriptName,
          currentFile,
          transcriptText,
          raw,
        );
      }
      services.recordingsChanged();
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
  };

  return { storeCurrentTranscript };
}
