import { Button, Flex, IconButton, Spinner, Text, Tooltip } from "@chakra-ui/react";
import { memo } from "react";
import type { LabelAssignment, RecordingEntry } from "../../library";
import { FolderIcon } from "../icons";
import { displayName } from "./displayName";
import { formatClock } from "./formatting";
import { LabelPicker } from "./LabelPicker";
import { PencilIcon, PlayIcon, TrashIcon } from "./recordingIcons";
import { RenameField } from "./RenameField";
import type { LabelAction } from "./useLabels";

/** What a row can do; one object for the whole list, so that unchanged rows skip rendering. */
export interface RecordingActions {
  play(entry: RecordingEntry): void;
  toggleTranscript(entry: RecordingEntry): void;
  reveal(entry: RecordingEntry): void;
  askToDelete(entry: RecordingEntry): void;
  startRename(recordingId: string | null): void;
  rename(entry: RecordingEntry, name: string): void;
  changeLabel(entry: RecordingEntry, action: LabelAction, labelName: string): Promise<void>;
  createLabel(name: string): Promise<unknown>;
}

export interface RecordingRowProps {
  entry: RecordingEntry;
  labels: LabelAssignment[];
  availableLabels: string[];
  loadingLabels: boolean;
  editing: boolean;
  renaming: boolean;
  transcriptOpen: boolean;
  loadingTranscript: boolean;
  actions: RecordingActions;
}

/** One recording of the list with its actions. */
export const RecordingRow = memo(function RecordingRow(props: RecordingRowProps) {
  const { entry, actions } = props;
  const duration = entry.audioDuration ?? 0;

  return (
    <Flex
      className="recording-item"
      data-recording={entry.id}
      align="center"
      justify="space-between"
      gap={3}
      wrap="wrap"
      bg="bg.surface"
      border="1px solid"
      borderColor="line.base"
      borderRadius="12px"
      px="18px"
      py="14px"
      _hover={{ bg: "bg.elevated" }}
    >
      {props.editing ? (
        <RenameField
          initialValue={entry.timestamp}
          isLoading={props.renaming}
          onSave={(name) => actions.rename(entry, name)}
          onCancel={() => actions.startRename(null)}
        />
      ) : (
        <Flex align="center" gap={2} wrap="wrap" flex={1} minW={0}>
          <Text
            fontFamily="mono"
            fontWeight={500}
            noOfLines={1}
            title={entry.timestamp}
            className="recording-name"
          >
            {displayName(entry.timestamp)}
            {duration > 0 && (
              <Text as="span" color="fg.muted" fontWeight={400} className="recording-duration">
                {" "}
                ({formatClock(duration)})
              </Text>
            )}
          </Text>
          <IconButton
            aria-label="Переименовать"
            icon={<PencilIcon boxSize={3} />}
            size="xs"
            variant="ghost"
            color="fg.muted"
            onClick={() => actions.startRename(entry.id)}
          />
          <LabelPicker
            availableLabels={props.availableLabels}
            selectedLabels={props.labels}
            onLabelsChange={(action, name) => actions.changeLabel(entry, action, name)}
            onCreateLabel={actions.createLabel}
            maxLabels={2}
            disabled={props.loadingLabels}
          />
        </Flex>
      )}
      <Flex align="center" gap={2} flexShrink={0}>
        {entry.audio && (
          <Button
            size="sm"
            variant="outline"
            leftIcon={<PlayIcon boxSize={3} />}
            onClick={() => actions.play(entry)}
          >
            Play
          </Button>
        )}
        {entry.transcription && (
          <Button
            size="sm"
            variant={props.transcriptOpen ? "solid" : "outline"}
            colorScheme={props.transcriptOpen ? "purple" : undefined}
            onClick={() => actions.toggleTranscript(entry)}
            leftIcon={props.loadingTranscript ? <Spinner size="xs" /> : undefined}
          >
            {props.transcriptOpen ? "Скрыть" : "Текст"}
          </Button>
        )}
        <Tooltip label="Открыть в Finder">
          <IconButton
            aria-label="Открыть в Finder"
            icon={<FolderIcon />}
            size="sm"
            variant="ghost"
            onClick={() => actions.reveal(entry)}
          />
        </Tooltip>
        <IconButton
          aria-label="Удалить"
          icon={<TrashIcon />}
          size="sm"
          variant="outline"
          colorScheme="red"
          onClick={() => actions.askToDelete(entry)}
        />
      </Flex>
    </Flex>
  );
});
