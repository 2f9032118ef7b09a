import { memo } from "react";
import type { LabelAssignment, RecordingEntry } from "../../library";
import { displayName } from "./displayName";
import { formatClock } from "./formatting";
import { LabelPicker } from "./LabelPicker";
import "./recordings.css";
import { FolderGlyph, PencilGlyph, PlayGlyph, ScissorsGlyph, TrashGlyph } from "./rowIcons";
import { RenameField } from "./RenameField";
import type { LabelAction } from "../../state/recordings/labels";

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
  transcribe(entry: RecordingEntry): void;
  trim(entry: RecordingEntry): void;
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
  /** This recording is being transcribed. */
  transcribing: boolean;
  actions: RecordingActions;
}

/** One recording of the list with its actions. */
export const RecordingRow = memo(function RecordingRow(props: RecordingRowProps) {
  const { entry, actions } = props;
  const duration = entry.audioDuration ?? 0;

  return (
    <div className="recording-item" data-recording={entry.id}>
      {props.editing ? (
        <RenameField
          initialValue={entry.timestamp}
          isLoading={props.renaming}
          onSave={(name) => actions.rename(entry, name)}
          onCancel={() => actions.startRename(null)}
        />
      ) : (
        <div className="recording-title">
          <span className="recording-name" title={entry.timestamp}>
            {displayName(entry.timestamp)}
            {duration > 0 && <span className="recording-duration"> ({formatClock(duration)})</span>}
          </span>
          <button
            type="button"
            className="row-button small icon ghost muted"
            aria-label="Переименовать"
            onClick={() => actions.startRename(entry.id)}
          >
            <PencilGlyph />
          </button>
          <LabelPicker
            availableLabels={props.availableLabels}
            selectedLabels={props.labels}
            onLabelsChange={(action, name) => actions.changeLabel(entry, action, name)}
            onCreateLabel={actions.createLabel}
            maxLabels={2}
            disabled={props.loadingLabels}
          />
        </div>
      )}
      <div className="recording-actions">
        {entry.audio && (
          <button type="button" className="row-button" onClick={() => actions.play(entry)}>
            <PlayGlyph />
            Play
          </button>
        )}
        {entry.transcription && (
          <button
            type="button"
            className={props.transcriptOpen ? "row-button filled" : "row-button"}
            onClick={() => actions.toggleTranscript(entry)}
          >
            {props.loadingTranscript && <span className="spinner-inline" />}
            {props.transcriptOpen ? "Скрыть" : "Текст"}
          </button>
        )}
        {entry.audio && !entry.transcription && (
          <button
            type="button"
            className="row-button"
            disabled={props.transcribing}
            onClick={() => actions.transcribe(entry)}
          >
            {props.transcribing ? (
              <>
                <span className="spinner-inline" />
                ...
              </>
            ) : (
              "Транскриб."
            )}
          </button>
        )}
        {entry.audio && (
          <button
            type="button"
            className="row-button icon ghost"
            aria-label="Обрезать аудио"
            title="Обрезать аудио"
            onClick={() => actions.trim(entry)}
          >
            <ScissorsGlyph />
          </button>
        )}
        <button
          type="button"
          className="row-button icon ghost"
          aria-label="Открыть в Finder"
          title="Открыть в Finder"
          onClick={() => actions.reveal(entry)}
        >
          <FolderGlyph />
        </button>
        <button
          type="button"
          className="row-button icon danger"
          aria-label="Удалить"
          onClick={() => actions.askToDelete(entry)}
        >
          <TrashGlyph />
        </button>
      </div>
    </div>
  );
});
