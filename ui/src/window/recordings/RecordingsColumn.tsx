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
import { memo, useMemo } from "react";
import type { LabelAssignment, Library } from "../../library";
import type { Notify } from "../notify";
import { AudioPlayer } from "./AudioPlayer";
import { DeleteDialog } from "./DeleteDialog";
import { displayName } from "./displayName";
import { LabelFilterMenu } from "./LabelFilterMenu";
import { isNearEnd, moreLine } from "./paging";
import { RecordingRow, type RecordingActions } from "./RecordingRow";
import { RefreshIcon } from "./recordingIcons";
import { TranscriptBox } from "./TranscriptBox";
import { useLabels } from "./useLabels";
import { useRecordings } from "./useRecordings";

export interface RecordingsColumnProps {
  library: Library | null;
  /** Desktop mode with a data folder. */
  active: boolean;
  notify: Notify;
}

const NO_LABELS: LabelAssignment[] = [];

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

export function RecordingsColumn({ library, active, notify }: RecordingsColumnProps) {
  const labels = useLabels(library, active, notify);
  const list = useRecordings(library, active, labels, notify);
  const shown = list.passing.slice(0, list.visibleCount);
  const more = moreLine(list.visibleCount, list.passing.length);
  const deleting = list.toDelete;
  const { play, toggleTranscript, reveal, askToDelete, startRename, rename } = list;
  const { changeLabel, createLabel } = labels;
  const actions = useMemo<RecordingActions>(
    () => ({
      play: (entry) => void play(entry),
      toggleTranscript: (entry) => void toggleTranscript(entry),
      reveal,
      askToDelete,
      startRename,
      rename: (entry, name) => void rename(entry, name),
      changeLabel,
      createLabel,
    }),
    [play, toggleTranscript, reveal, askToDelete, startRename, rename, changeLabel, createLabel],
  );

  let body;
  if (list.loadingRecordings && list.recordings.length === 0)
    body = <Notice mono>Загрузка...</Notice>;
  else if (list.recordings.length === 0) body = <Notice>Нет сохраненных записей</Notice>;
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
            const transcriptOpen = list.viewed?.id === entry.id;
            const playerAddress = list.playing?.id === entry.id ? list.playing.address : null;
            return (
              <div key={entry.id}>
                <RecordingRow
                  entry={entry}
                  labels={labels.assignments.get(entry.id) ?? NO_LABELS}
                  availableLabels={labels.availableLabels}
                  loadingLabels={labels.loadingLabels}
                  editing={list.editingId === entry.id}
                  renaming={list.renaming}
                  transcriptOpen={transcriptOpen}
                  loadingTranscript={transcriptOpen && (list.viewed?.loadingText ?? false)}
                  actions={actions}
                />
                {playerAddress && (
                  <AudioPlayer
                    src={playerAddress}
                    initialDuration={list.playing?.savedDuration ?? null}
                    onClose={list.closePlayer}
                    onError={list.playbackFailed}
                    onDurationDiscovered={list.durationDiscovered}
                  />
                )}
                {transcriptOpen && list.viewed && list.viewed.text !== "" && (
                  <TranscriptBox text={list.viewed.text} name={entry.timestamp} notify={notify} />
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
        {labels.availableLabels.length > 0 && (
          <LabelFilterMenu
            labels={labels.availableLabels}
            value={list.labelFilter}
            onChange={list.changeLabelFilter}
          />
        )}
        <RefreshButton
          busy={list.loadingRecordings || list.refreshing}
          onRefresh={list.loadRecordings}
        />
      </Flex>
      {body}
      <DeleteDialog
        name={deleting ? displayName(deleting.entry.timestamp) : null}
        deleting={deleting?.deleting ?? false}
        onConfirm={() => void list.confirmDelete()}
        onCancel={list.cancelDelete}
      />
    </Box>
  );
}
