import { Button, Flex, IconButton, Spinner, Text, Tooltip } from "@chakra-ui/react";
import type { LabelAssignment, RecordingEntry } from "../../library";
import { FolderIcon } from "../icons";
import { displayName } from "./displayName";
import { formatClock } from "./formatting";
import { LabelPicker } from "./LabelPicker";
import { PencilIcon, PlayIcon, TrashIcon } from "./recordingIcons";
import { RenameField } from "./RenameField";
import type { LabelAction } from "./useLabels";

export interface RecordingRowProps {
  entry: RecordingEntry;
  labels: LabelAssignment[];
  availableLabels: string[];
  loadingLabels: boolean;
  editing: boolean;
  renaming: boolean;
  transcriptOpen: boolean;
  loadingTranscript: boolean;
  onPlay: () => void;
  onToggleTranscript: () => void;
  onReveal: () => void;
  onDelete: () => void;
  onStartRename: () => void;
  onRename: (name: string) => void;
  onCancelRename: () => void;
  onLabelsChange: (action: LabelAction, labelName: string) => Promise<void>;
  onCreateLabel: (name: string) => Promise<unknown>;
}

/** One recording of the list with its actions. */
export function RecordingRow(props: RecordingRowProps) {
  const { entry } = props;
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
          onSave={props.onRename}
          onCancel={props.onCancelRename}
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
            onClick={props.onStartRename}
          />
          <LabelPicker
            availableLabels={props.availableLabels}
            selectedLabels={props.labels}
            onLabelsChange={props.onLabelsChange}
            onCreateLabel={props.onCreateLabel}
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
            onClick={props.onPlay}
          >
            Play
          </Button>
        )}
        {entry.transcription && (
          <Button
            size="sm"
            variant={props.transcriptOpen ? "solid" : "outline"}
            colorScheme={props.transcriptOpen ? "purple" : undefined}
            onClick={props.onToggleTranscript}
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
            onClick={props.onReveal}
          />
        </Tooltip>
        <IconButton
          aria-label="Удалить"
          icon={<TrashIcon />}
          size="sm"
          variant="outline"
          colorScheme="red"
          onClick={props.onDelete}
        />
      </Flex>
    </Flex>
  );
}
