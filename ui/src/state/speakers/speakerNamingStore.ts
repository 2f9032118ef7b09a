// The window's speakers: the directory's people and companies shown while a transcript is open,
// the suggestions of that recording's identification, and the actions of the speaker panel —
// saving the names given to the transcript's speakers, editing a person, adding a company — with
// the background enrollment that makes a voiceprint once a person is named in two recordings.
import type {
  Company,
  Library,
  Logger,
  RecordingEntry,
  Speaker,
  SpeakerDirectory,
  SpeakerMatch,
} from "../../library";
import { isReadyForVoiceprint } from "../../services/enrollment";
import { applySpeakerNaming } from "../../services/speakerNaming";
import type { TimedUtterance } from "../../services/speakerMatching";
import { rebuildTimeline } from "../../services/transcriptHeadings";
import { selectVoiceSample, type SampleSegment } from "../../services/voiceSample";
import { createStore, type Store } from "../store";
import { messageOf, notifyFailure, type Notify } from "../notices";
import type { SpeakerPanelSave } from "./speakerPanelLogic";

export interface SpeakerNamingState {
  /** The recording whose speaker data is held, or null. */
  recordingId: string | null;
  knownSpeakers: Speaker[];
  companies: Company[];
  /** The matches of the recording's identification; empty when there is none. */
  suggestions: SpeakerMatch[];
  savingSpeakers: boolean;
}

export interface SpeakerNamingLibrary {
  recordings: Pick<Library["recordings"], "loadText" | "updateTextFile" | "loadAudioBlob">;
  speakers: Pick<
    Library["speakers"],
    | "loadSpeakerDirectory"
    | "readSpeakerDirectory"
    | "loadRecordingSpeakerMeta"
    | "changeSpeakerDirectory"
    | "editSpeaker"
    | "addCompany"
    | "storeVoiceprint"
  >;
}

export interface SpeakerNamingServices {
  /** The library while it is active (desktop window with a data folder), else null. */
  library(): SpeakerNamingLibrary | null;
  /** The voiceprint service, its server already chosen. */
  createVoiceprint(clip: Blob): Promise<string>;
  /** A WAV clip of the audio's segments. */
  buildVoiceClip(audio: Blob, segments: SampleSegment[]): Promise<Blob>;
  notify: Notify;
  log: Logger;
}

export interface SavedSpeakerNames {
  /** The transcript's new text, as stored. */
  text: string;
  /** The background enrollment this save started. */
  enrollment: Promise<void>;
}

const initialState = (): SpeakerNamingState => ({
  recordingId: null,
  knownSpeakers: [],
  companies: [],
  suggestions: [],
  savingSpeakers: false,
});

export function createSpeakerNaming(services: SpeakerNamingServices) {
  const store = createStore<SpeakerNamingState>(initialState());
  const { notify, log } = services;

  function takeDirectory(directory: SpeakerDirectory) {
    store.setState((state) => ({
      knownSpeakers: directory.speakers,
      companies: directory.companies ?? state.companies,
    }));
  }

  /** Loads the people, companies and suggestions for a recording whose transcript was opened. */
  async function openTranscript(recordingId: string) {
    const library = services.library();
    store.setState({ recordingId, suggestions: [] });
    if (library === null) return;
    const stillOpen = () => store.getState().recordingId === recordingId;
    const [directory, meta] = await Promise.all([
      library.speakers.readSpeakerDirectory().catch((error: unknown) => {
        log.error("Error loading speakers:", error);
        if (stillOpen()) notifyFailure(notify, "Ошибка загрузки спикеров", error);
        return null;
      }),
      library.speakers.loadRecordingSpeakerMeta(recordingId).catch((error: unknown) => {
        log.error("Error loading recording meta:", error);
        return null;
      }),
    ]);
    if (directory) {
      store.setState({
        knownSpeakers: directory.speakers,
        companies: directory.companies ?? [],
      });
    }
    if (stillOpen()) store.setState({ suggestions: meta?.identification.matches ?? [] });
  }

  function closeTranscript() {
    store.setState({ recordingId: null, suggestions: [] });
  }

  /**
   * Stores the names given in the speaker panel: the directory first (new people, enrollment
   * candidates from the turns as stored before), then the transcript's text, so that a failure
   * of either leaves the stored transcript with its service labels for another try.
   */
  async function saveSpeakerNames(
    recording: RecordingEntry,
    save: SpeakerPanelSave,
  ): Promise<SavedSpeakerNames | null> {
    const library = services.library();
    const transcript = recording.transcription;
    if (library === null || !transcript || store.getState().savingSpeakers) return null;
    store.setState({ savingSpeakers: true });
    try {
      const timeline = await storedTimeline(library, recording.id, transcript.name);
      const directory = await library.speakers.changeSpeakerDirectory((current) =>
        applySpeakerNaming(current, {
          recordingId: recording.id,
          newSpeakers: save.newSpeakers,
          mapping: save.mapping,
          timeline,
        }),
      );
      await library.recordings.updateTextFile(recording.id, transcript.name, save.text);
      takeDirectory(directory);
      const enrollment = enrollRecording(library, recording, directory, timeline);
      notify({ title: "Спикеры обновлены", status: "success", duration: 3000 });
      return { text: save.text, enrollment };
    } catch (error) {
      log.error("Error saving speakers:", error);
      notifyFailure(notify, "Ошибка сохранения", error);
      return null;
    } finally {
      store.setState({ savingSpeakers: false });
    }
  }

  async function storedTimeline(
    library: SpeakerNamingLibrary,
    recordingId: string,
    transcriptName: string,
  ): Promise<TimedUtterance[]> {
    try {
      return rebuildTimeline(await library.recordings.loadText(recordingId, transcriptName));
    } catch (error) {
      log.error("Error reconstructing transcript:", error);
      return [];
    }
  }

  /** Says that the person got no voiceprint, and why. */
  function notEnrolled(name: string, reason: string) {
    notify({
      title: `Голос «${name}» не добавлен в базу`,
      description: reason,
      status: "warning",
      duration: 6000,
    });
  }

  /**
   * Makes a voiceprint from this recording for every person who is now named in two recordings.
   * Each person is done on its own: a failure is logged and shown, and the next one follows.
   */
  async function enrollRecording(
    library: SpeakerNamingLibrary,
    recording: RecordingEntry,
    directory: SpeakerDirectory,
    timeline: TimedUtterance[],
  ): Promise<void> {
    const ready = directory.speakers.filter(
      (speaker) =>
        isReadyForVoiceprint(speaker) &&
        speaker.enrollmentCandidates.some((c) => c.recordingId === recording.id),
    );
    if (ready.length === 0) return;
    let audio: Blob;
    try {
      if (!recording.audio) throw new Error(`the recording ${recording.id} has no audio file`);
      audio = await library.recordings.loadAudioBlob(recording.id, recording.audio.name);
    } catch (error) {
      log.error("Cannot load audio for enrollment:", error);
      for (const speaker of ready) notEnrolled(speaker.name, messageOf(error));
      return;
    }
    for (const speaker of ready) {
      const candidate = speaker.enrollmentCandidates.find((c) => c.recordingId === recording.id);
      if (!candidate) continue;
      const sample = selectVoiceSample(timeline, candidate.speakerLabel);
      if (sample === null) continue;
      try {
        const clip = await services.buildVoiceClip(audio, sample.segments);
        const voiceprint = await services.createVoiceprint(clip);
        const stored = await library.speakers.storeVoiceprint(speaker.name, voiceprint);
        takeDirectory(stored);
        const enrolled = stored.speakers.find((s) => s.name === speaker.name);
        if (enrolled?.voiceprint !== voiceprint) continue;
        notify({
          title: `Голос «${speaker.name}» добавлен в базу`,
          status: "success",
          duration: 4000,
        });
      } catch (error) {
        log.error("Voiceprint creation failed for", speaker.name, error);
        notEnrolled(speaker.name, messageOf(error));
      }
    }
  }

  /** The picker's edit of a person's role and company. */
  async function editSpeaker(edited: { name: string; role: string; company: string }) {
    const library = services.library();
    if (library === null) return;
    try {
      const directory = await library.speakers.editSpeaker(edited);
      takeDirectory(directory);
      // A person who left the directory meanwhile is not edited.
      if (!directory.speakers.some((speaker) => speaker.name === edited.name)) return;
      notify({ title: `${edited.name} обновлён`, status: "success", duration: 2000 });
    } catch (error) {
      log.error("Error editing speaker:", error);
      notify({
        title: "Ошибка сохранения",
        description: messageOf(error),
        status: "error",
        duration: 3000,
      });
    }
  }

  /** A new company from the pickers; one that exists in any letter case is left unreported. */
  async function addCompany(name: string) {
    const library = services.library();
    const trimmed = name.trim();
    if (library === null || trimmed === "") return;
    try {
      const before = await library.speakers.loadSpeakerDirectory();
      const exists = (before.companies ?? []).some(
        (company) => company.name.toLowerCase() === trimmed.toLowerCase(),
      );
      if (exists) return;
      takeDirectory(await library.speakers.addCompany(trimmed));
      notify({ title: `Компания "${trimmed}" добавлена`, status: "success", duration: 2000 });
    } catch (error) {
      log.error("Error adding company:", error);
      notify({ title: "Ошибка", description: messageOf(error), status: "error", duration: 3000 });
    }
  }

  return {
    store: store as Store<SpeakerNamingState>,
    openTranscript,
    closeTranscript,
    saveSpeakerNames,
    editSpeaker,
    addCompany,
  };
}

export type SpeakerNaming = ReturnType<typeof createSpeakerNaming>;
