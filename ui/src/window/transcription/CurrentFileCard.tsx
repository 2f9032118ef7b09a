// The current file: its name, size, length and estimated cost, with download and "В Drive".
import { DownloadIcon } from "@chakra-ui/icons";
import { Badge, Box, Button, Flex, HStack, Spinner, Text } from "@chakra-ui/react";
import { megabytes, minutesAndSeconds } from "../../state/transcription/figures";

interface CurrentFileCardProps {
  file: File;
  durationSeconds: number | null;
  estimatedCost: number | null;
  autoSaving: boolean;
  libraryActive: boolean;
  onDownload(): void;
  onSaveToDrive(): void;
}

export function CurrentFileCard(props: CurrentFileCardProps) {
  const { file, durationSeconds, estimatedCost, autoSaving } = props;
  return (
    <Box
      data-testid="current-file"
      bg="bg.surface"
      borderRadius="12px"
      borderWidth="1px"
      borderColor={autoSaving ? "status.warning" : "accent.500"}
      p={4}
    >
      {autoSaving && (
        <HStack mb={2} color="status.warning" fontSize="sm">
          <Spinner size="xs" />
          <Text>Сохранение в Google Drive...</Text>
        </HStack>
      )}
      <Flex align="center" gap={3} wrap="wrap">
        <span className="status-dot active" />
        <Text flex={1} minW={0} noOfLines={1} title={file.name} fontWeight={500}>
          {file.name}
        </Text>
        <Text fontSize="sm" color="fg.secondary" className="stats-display">
          {megabytes(file.size, 1)} MB
        </Text>
        {durationSeconds !== null && (
          <Badge className="stats-display" data-testid="file-duration">
            {minutesAndSeconds(durationSeconds)}
          </Badge>
        )}
        {estimatedCost !== null && (
          <Text fontSize="sm" color="accent.400" className="stats-display" data-testid="file-cost">
            ~${estimatedCost.toFixed(3)}
          </Text>
        )}
        <Button size="sm" variant="outline" leftIcon={<DownloadIcon />} onClick={props.onDownload}>
          Скачать
        </Button>
        {props.libraryActive && (
          <Button
            size="sm"
            variant="outline"
            isLoading={autoSaving}
            isDisabled={autoSaving}
            onClick={props.onSaveToDrive}
          >
            В Drive
          </Button>
        )}
      </Flex>
    </Box>
  );
}
