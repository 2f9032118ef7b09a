// The upload cell: a file chosen or dropped here becomes the current file.
import { Badge, HStack, Text } from "@chakra-ui/react";
import type { DragEvent } from "react";
import { FILE_CHOOSER_ACCEPT } from "../../state/transcription/acceptedAudio";
import "./transcription.css";

interface UploadZoneProps {
  dragging: boolean;
  disabled: boolean;
  onFile(file: File): void;
  onDragging(dragging: boolean): void;
}

export function UploadZone({ dragging, disabled, onFile, onDragging }: UploadZoneProps) {
  const dragOver = (event: DragEvent) => {
    event.preventDefault();
    onDragging(true);
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    onDragging(false);
    const file = event.dataTransfer.files[0];
    if (file && !disabled) onFile(file);
  };
  return (
    <div
      className={dragging ? "drop-zone dragging" : "drop-zone"}
      data-testid="drop-zone"
      onDragOver={dragOver}
      onDragLeave={() => onDragging(false)}
      onDrop={drop}
    >
      <Text fontSize="2xl" aria-hidden>
        {dragging ? "📂" : "📁"}
      </Text>
      <Text fontSize="sm" color={dragging ? "accent.400" : "fg.secondary"}>
        {dragging ? "Отпустите" : "Перетащите или нажмите"}
      </Text>
      <HStack spacing={1}>
        {["MP3", "WAV", "M4A"].map((kind) => (
          <Badge key={kind} fontSize="2xs" variant="subtle">
            {kind}
          </Badge>
        ))}
      </HStack>
      <input
        type="file"
        accept={FILE_CHOOSER_ACCEPT}
        disabled={disabled}
        aria-label="Выбрать аудио файл"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) onFile(file);
        }}
      />
    </div>
  );
}
