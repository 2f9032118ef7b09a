// The library column: search, label filter and refresh over the list of recordings.
import { SearchIcon } from "@chakra-ui/icons";
import {
  Box,
  Button,
  Flex,
  Input,
  InputGroup,
  InputLeftElement,
  Spinner,
  Text,
} from "@chakra-ui/react";
import { memo, useCallback, useEffect, useMemo } from "react";
import type { LabelAssignment, Library, RecordingEntry } from "../../library";
import { useStore } from "../../state/store";
import type { Notify } from "../../state/notices";
import { lazyPanel, LoadWhenOpened } from "../lazyPanel";
import type { SpeakerNaming } from "../../state/speakers/speakerNamingStore";
import type { RecordingsStore } from "../../state/recordings/recordings";
import { useTrim } from "../trim/useTrim";
import { AudioPlayer } from "./AudioPlayer";
import { displayName } from "./displayName";
import { LabelFilterMenu } from "./LabelFilterMenu";
import { isNearEnd, moreLine } from "./paging";
import { RecordingRow, type RecordingActions } from "./RecordingRow";
import { RefreshIcon } from "./recordingIcons";
import { useServices } from "../services";
import { TranscriptBox } from "./TranscriptBox";
import { useDelete } from "./useDelete";
import { usePlayer } from "./usePlayer";
import { useRecordingsList } from "./useRecordingsList";
import { useRename } from "./useRename";
import { useTranscriptViewer } from "./useTranscriptViewer";

export interface RecordingsColumnProps {
  library: Library | null;
  /** Desktop mode with a data folder. */
  active: boolean;
  notify: Notify;
  /** The list, its labels and the transcriptions of list recordings ("Транскриб."). */
  recordings: RecordingsStore;
  /** The speakers of an opened transcript. */
  speakerNaming: SpeakerNaming;
}

const NO_LABELS: LabelAssignment[] = [];

const DeleteDialog = lazyPanel(() => import("./DeleteDialog"), "DeleteDialog");
const TrimDialog = lazyPanel(() => import("../trim/TrimDialog"), "TrimDialog");
const TranscriptSpeakers = lazyPanel(
  () => import("../speakers/TranscriptSpeakers"),
  "TranscriptSpeakers",
);

const RefreshButton = memo(function RefreshButton({
  busy,
  onRefresh,
}: {
  busy: boolean;
  onRefresh: () => Promise<void>;
}) {
  return (
    <Button
      ml="auto"
      size="sm"
      variant="ghost"
      leftIcon={busy ? <Spinner size="xs" /> : <RefreshIcon />}
      onClick={() => void onRefresh()}
    >
      Обновить
    </Button>
  );
});

function Notice({ children, mono }: { children: string; mono?: boolean }) {
  return (
    <Text
      textAlign="center"
      color="fg.muted"
      py={8}
      fontFamily={mono ? "mono" : undefined}
      fontSize={mono ? "sm" : undefined}
      fontStyle={mono ? undefined : "italic"}
    >
      {children}
    </Text>
  );
}

export function RecordingsColumn({
  library,
  active,
  notify,
  recordings,
  speakerNaming,
}: RecordingsColumnProps) {
  const recordingsIntents = library?.recordings ?? null;
  const entries = useStore(recordings, (state) => state.recordings);
  const loadingRecordings = useStore(recordings, (state) => state.loadingRecordings);
  const refreshing = useStore(recordings, (state) => state.refreshing);
  const assignments = useStore(recordings, (state) => state.assignments);
  const availableLabels = useStore(recordings, (state) => state.availableLabels);
  const loadingLabels = useStore(recordings, (state) => state.loadingLabels);
  const list = useRecordingsList(recordings);
  useEffect(() => {
    if (!active) return;
    void recordings.loadLabels();
    void recordings.reload();
  }, [active, recordings]);
  const player = usePlayer(recordingsIntents, notify);
  const transcript = useTranscriptViewer(recordingsIntents, notify);
  const { downloads } = useServices().platform;
  const trim = useTrim(recordingsIntents, recordings.patch, downloads.save, notify);
  const transcribing = useStore(recordings, (state) => state.transcribingRecordings);
  const { isPlaying, closePlayer, followRename: playerFollows } = player;
  const { closeTranscript, followRename: transcriptFollows, showText } = transcript;
  const viewedId = transcript.viewed?.id ?? null;
  const viewedLoaded = transcript.viewed !== null && !transcript.viewed.loadingText;
  useEffect(() => {
    if (viewedId !== null && viewedLoaded) void speakerNaming.openTranscript(viewedId);
    else speakerNaming.closeTranscript();
  }, [speakerNaming, viewedId, viewedLoaded]);

  const renamed = useCallback(
    async (from: string, to: string) => {
      playerFollows(from, to);
      transcriptFollows(from, to);
      await recordings.reload();
    },
    [playerFollows, transcriptFollows, recordings],
  );
  const deleted = useCallback(
    async (id: string) => {
      recordings.dropAssignments(id);
      if (isPlaying(id)) {
        closePlayer();
        closeTranscript();
      }
      closeTranscript(id);
      await recordings.reload();
    },
    [recordings, isPlaying, closePlayer, closeTranscript],
  );
  const renaming = useRename(recordingsIntents, entries, assignments, renamed, notify);
  const deletion = useDelete(recordingsIntents, assignments, deleted, notify);

  const shown = list.passing.slice(0, list.visibleCount);
  const more = moreLine(list.visibleCount, list.passing.length);
  const deleting = deletion.toDelete;
  const { play } = player;
  const { toggleTranscript } = transcript;
  const { askToDelete } = deletion;
  const { startRename, rename } = renaming;
  const { open: openTrim } = trim;
  const reveal = useCallback(
    (entry: RecordingEntry) => {
      recordingsIntents?.revealFolder(entry.id).catch((error: unknown) => {
        console.error("Error revealing folder:", error);
      });
    },
    [recordingsIntents],
  );
  const actions = useMemo<RecordingActions>(
    () => ({
      play: (entry) => void play(entry),
      toggleTranscript: (entry) => void toggleTranscript(entry),
      reveal,
      askToDelete,
      startRename,
      rename: (entry, name) => void rename(entry, name),
      changeLabel: recordings.changeLabel,
      createLabel: recordings.createLabel,
      transcribe: (entry) => void recordings.transcribe(entry),
      trim: (entry) => void openTrim(entry),
    }),
    [play, toggleTranscript, reveal, askToDelete, startRename, rename, recordings, openTrim],
  );

  let body;
  if (loadingRecordings && entries.length === 0) body = <Notice mono>Загрузка...</Notice>;
  else if (entries.length === 0) body = <Notice>Нет сохраненных записей</Notice>;
  else if (list.passing.length === 0) body = <Notice>Ничего не найдено</Notice>;
  else {
    body = (
      <Box
        data-testid="recordings-list"
        maxH="calc(100vh - 280px)"
        overflowY="auto"
        pr={1}
        onScroll={(event) => {
          if (isNearEnd(event.currentTarget)) list.showMore();
        }}
      >
        <div className="recordings-rows">
          {shown.map((entry) => {
            const transcriptOpen = transcript.viewed?.id === entry.id;
            const playerAddress = player.playing?.id === entry.id ? player.playing.address : null;
            return (
              <div key={entry.id}>
                <RecordingRow
                  entry={entry}
                  labels={assignments.get(entry.id) ?? NO_LABELS}
                  availableLabels={availableLabels}
                  loadingLabels={loadingLabels}
                  editing={renaming.editingId === entry.id}
                  renaming={renaming.renaming}
                  transcriptOpen={transcriptOpen}
                  loadingTranscript={transcriptOpen && (transcript.viewed?.loadingText ?? false)}
                  transcribing={transcribing.has(entry.id)}
                  actions={actions}
                />
                {playerAddress && (
                  <AudioPlayer
                    src={playerAddress}
                    initialDuration={player.playing?.savedDuration ?? null}
                    onClose={player.closePlayer}
                    onError={player.playbackFailed}
                    onDurationDiscovered={player.durationDiscovered}
                  />
                )}
                {transcriptOpen && transcript.viewed && transcript.viewed.text !== "" && (
                  <>
                    <TranscriptBox
                      text={transcript.viewed.text}
                      name={entry.timestamp}
                      durationSeconds={entry.duration ?? entry.audioDuration ?? null}
                      notify={notify}
                    />
                    {active && (
                      <LoadWhenOpened isOpen>
                        <TranscriptSpeakers
                          naming={speakerNaming}
                          recording={entry}
                          text={transcript.viewed.text}
                          onSaved={(text) => showText(entry.id, text)}
                        />
                      </LoadWhenOpened>
                    )}
                  </>
                )}
              </div>
            );
          })}
        </div>
        {more && (
          <Text
            textAlign="center"
            color="fg.muted"
            fontFamily="mono"
            fontSize="xs"
            py={3}
            data-testid="more-line"
          >
            {more}
          </Text>
        )}
      </Box>
    );
  }

  return (
    <Box data-testid="recordings-column">
      <Flex align="center" gap={3} wrap="wrap" mb={4}>
        <InputGroup size="sm" maxW="280px">
          <InputLeftElement pointerEvents="none">
            <SearchIcon color="fg.muted" />
          </InputLeftElement>
          <Input
            placeholder="Поиск..."
            value={list.searchText}
            onChange={(event) => list.changeSearchText(event.target.value)}
          />
        </InputGroup>
        {availableLabels.length > 0 && (
          <LabelFilterMenu
            labels={availableLabels}
            value={list.labelFilter}
            onChange={list.changeLabelFilter}
          />
        )}
        <RefreshButton busy={loadingRecordings || refreshing} onRefresh={recordings.reload} />
      </Flex>
      {body}
      <LoadWhenOpened isOpen={trim.target !== null}>
        {trim.target && (
          <TrimDialog
            key={trim.target.entry.id}
            audio={trim.target.audio}
            duration={trim.target.entry.duration}
            hasTranscript={!!trim.target.entry.transcription}
            onClose={trim.close}
            onTrimConfirm={trim.storeCut}
            onExport={trim.exportClip}
            notify={notify}
          />
        )}
      </LoadWhenOpened>
      <LoadWhenOpened isOpen={deleting !== null}>
        <DeleteDialog
          name={deleting ? displayName(deleting.entry.timestamp) : null}
          deleting={deleting?.deleting ?? false}
          onConfirm={() => void deletion.confirmDelete()}
          onCancel={deletion.cancelDelete}
        />
      </LoadWhenOpened>
    </Box>
  );
}
