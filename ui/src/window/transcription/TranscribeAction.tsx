// "Транскрибировать" and, while it runs, the progress text, percent and bar.
import { Box, Button, Flex, Text } from "@chakra-ui/react";
import "./transcription.css";

interface TranscribeActionProps {
  hasFile: boolean;
  transcribing: boolean;
  progressText: string;
  progressPercent: number;
  onTranscribe(): void;
}

export function TranscribeAction(props: TranscribeActionProps) {
  const { transcribing, progressText, progressPercent } = props;
  return (
    <>
      <Button
        w="100%"
        colorScheme="purple"
        isDisabled={!props.hasFile || transcribing}
        isLoading={transcribing}
        loadingText={progressText}
        onClick={props.onTranscribe}
      >
        Транскрибировать
      </Button>
      {transcribing && (
        <Box data-testid="transcription-progress">
          <Flex justify="space-between" mb={1}>
            <Text fontSize="xs" fontFamily="mono" color="fg.secondary" data-testid="progress-text">
              {progressText}
            </Text>
            <Text fontSize="xs" fontWeight={700} color="accent.400" data-testid="progress-percent">
              {Math.round(progressPercent)}%
            </Text>
          </Flex>
          <div className="progress-bar">
            <div className="progress-bar-fill" style={{ width: `${progressPercent}%` }} />
          </div>
        </Box>
      )}
    </>
  );
}
