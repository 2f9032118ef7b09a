// The transcription session's parts of the work column, each following the session's store.
import { Box } from "@chakra-ui/react";
import { useStore } from "../../state/store";
import { CurrentFileCard } from "./CurrentFileCard";
import { progressText } from "../../state/transcription/figures";
import { ResultCard } from "./ResultCard";
import { TranscribeAction } from "./TranscribeAction";
import type { TranscriptionSession } from "../../state/transcription/transcriptionSession";
import { UploadZone } from "./UploadZone";

interface SlotProps {
  session: TranscriptionSession;
}

export function UploadCell({ session }: SlotProps) {
  const dragging = useStore(session.store, (state) => state.dragging);
  const transcribing = useStore(session.store, (state) => state.transcribing);
  return (
    <UploadZone
      dragging={dragging}
      disabled={transcribing}
      onFile={session.takeUpload}
      onDragging={session.setDragging}
    />
  );
}

export function CurrentFileSlot({
  session,
  libraryActive,
}: SlotProps & { libraryActive: boolean }) {
  const file = useStore(session.store, (state) => state.currentFile);
  const duration = useStore(session.store, (state) => state.fileDuration);
  const cost = useStore(session.store, (state) => state.estimatedCost);
  const autoSaving = useStore(session.store, (state) => state.autoSaving);
  if (!file) return null;
  return (
    <CurrentFileCard
      file={file}
      durationSeconds={duration}
      estimatedCost={cost}
      autoSaving={autoSaving}
      libraryActive={libraryActive}
      onDownload={() => void session.downloadCurrentFile()}
      onSaveToDrive={() => void session.saveCurrentAsRecording()}
    />
  );
}

export function TranscribeSlot({ session }: SlotProps) {
  const hasFile = useStore(session.store, (state) => state.currentFile !== null);
  const transcribing = useStore(session.store, (state) => state.transcribing);
  const text = useStore(session.store, (state) =>
    progressText(state.progress, state.transcribing, state.elapsedSeconds, state.estimatedSeconds),
  );
  const percent = useStore(session.store, (state) => state.progressPercent);
  return (
    <TranscribeAction
      hasFile={hasFile}
      transcribing={transcribing}
      progressText={text}
      progressPercent={percent}
      onTranscribe={() => void session.transcribeCurrentFile()}
    />
  );
}

export function ResultSlot({ session, libraryActive }: SlotProps & { libraryActive: boolean }) {
  const text = useStore(session.store, (state) => state.transcriptText);
  const languageCode = useStore(session.store, (state) => state.languageCode);
  const saving = useStore(session.store, (state) => state.savingTranscript);
  if (!text) return null;
  return (
    <Box mt={6}>
      <ResultCard
        text={text}
        languageCode={languageCode}
        libraryActive={libraryActive}
        saving={saving}
        onCopy={() => void session.copyTranscript()}
        onDownload={() => void session.downloadTranscript()}
        onSave={() => void session.storeCurrentTranscript()}
      />
    </Box>
  );
}
