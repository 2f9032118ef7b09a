// The speaker panel of an opened transcript over the window's speaker store.
import type { RecordingEntry } from "../../library";
import { useStore } from "../../state/store";
import type { SpeakerNaming } from "../../state/speakers/speakerNamingStore";
import { SpeakerPanel } from "./SpeakerPanel";

export interface TranscriptSpeakersProps {
  naming: SpeakerNaming;
  recording: RecordingEntry;
  text: string;
  /** The transcript's new text after a save. */
  onSaved: (text: string) => void;
}

export function TranscriptSpeakers({ naming, recording, text, onSaved }: TranscriptSpeakersProps) {
  const knownSpeakers = useStore(naming.store, (state) => state.knownSpeakers);
  const companies = useStore(naming.store, (state) => state.companies);
  const suggestions = useStore(naming.store, (state) =>
    state.recordingId === recording.id ? state.suggestions : NO_SUGGESTIONS,
  );
  const saving = useStore(naming.store, (state) => state.savingSpeakers);
  return (
    <SpeakerPanel
      transcriptionText={text}
      knownSpeakers={knownSpeakers}
      companies={companies}
      suggestions={suggestions}
      isSaving={saving}
      onSave={async (save) => {
        const saved = await naming.saveSpeakerNames(recording, save);
        if (saved) onSaved(saved.text);
      }}
      onEditSpeaker={naming.editSpeaker}
      onAddCompany={naming.addCompany}
    />
  );
}

const NO_SUGGESTIONS: never[] = [];
