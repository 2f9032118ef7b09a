import { Box, Flex, Heading, Input, SimpleGrid } from "@chakra-ui/react";
import type { ReactNode } from "react";
import type { PlatformMode } from "../platform";

interface WorkColumnProps {
  mode: PlatformMode;
  /** A recording runs: the recording cell's dot pulses. */
  recording?: boolean;
  recordingName: string;
  onRecordingNameChange: (name: string) => void;
  /** Panels that plug into the column: recorder with the live panel, upload zone, and so on. */
  slots?: {
    autoRecordSwitch?: ReactNode;
    recorder?: ReactNode;
    livePanel?: ReactNode;
    uploadZone?: ReactNode;
    currentFile?: ReactNode;
    transcribeAction?: ReactNode;
    progress?: ReactNode;
  };
}

const DOT_CLASSES = {
  idle: "status-dot",
  // Red without the pulse: an endless animation keeps the desktop host composing frames.
  recorder: "status-dot recorder",
  recording: "status-dot recorder recording",
};

function CellHeading({ dot, children }: { dot: keyof typeof DOT_CLASSES; children: ReactNode }) {
  return (
    <Flex align="center" gap={2} mb={3}>
      <span className={DOT_CLASSES[dot]} />
      <Heading as="h2" fontSize="md" fontWeight={600}>
        {children}
      </Heading>
    </Flex>
  );
}

export function WorkColumn({
  mode,
  recording = false,
  recordingName,
  onRecordingNameChange,
  slots = {},
}: WorkColumnProps) {
  return (
    <Flex direction="column" gap={4} data-testid="work-column">
      <Flex align="center" justify="space-between" gap={3} wrap="wrap">
        <Input
          size="sm"
          maxW="250px"
          placeholder="Название записи (необязательно)"
          value={recordingName}
          onChange={(event) => onRecordingNameChange(event.target.value)}
        />
        {mode === "desktop" && slots.autoRecordSwitch}
      </Flex>
      <SimpleGrid columns={{ base: 1, md: 2 }} spacing={4}>
        <Box className="card" p={5}>
          <CellHeading dot={recording ? "recording" : "recorder"}>Запись</CellHeading>
          {slots.recorder}
          {slots.livePanel}
        </Box>
        <Box className="card" p={5}>
          <CellHeading dot="idle">Загрузка</CellHeading>
          {slots.uploadZone}
        </Box>
      </SimpleGrid>
      {slots.currentFile}
      {slots.transcribeAction}
      {slots.progress}
    </Flex>
  );
}
