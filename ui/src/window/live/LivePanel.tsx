// The live panel under the recorder: the button that starts and stops a live session, the LIVE
// mark, and the running text (finished phrases, then the phrase in progress).
import { Box, Button, Divider, Flex, Spinner, Text } from "@chakra-ui/react";
import { useStore } from "../../state/store";
import { StopIcon } from "../recordings/recordingIcons";
import { liveTranscript, type LivePanel as LivePanelStore } from "../../state/live/livePanel";

export interface LivePanelProps {
  panel: LivePanelStore;
  /** While true, "Live Transcribe" is disabled. */
  disabled?: boolean;
}

function MicrophoneIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" fill="none">
      <rect x="9" y="2" width="6" height="12" rx="3" fill="currentColor" />
      <path
        d="M5 11a7 7 0 0 0 14 0M12 18v4"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
      />
    </svg>
  );
}

function SessionButton({ panel, disabled }: LivePanelProps) {
  const status = useStore(panel, (state) => state.status);
  if (status === "idle") {
    return (
      <Button
        variant="outline"
        colorScheme="purple"
        w="100%"
        leftIcon={<MicrophoneIcon />}
        isDisabled={disabled}
        onClick={() => void panel.start()}
      >
        Live Transcribe
      </Button>
    );
  }
  const busy = status !== "recording";
  return (
    <Button
      variant="outline"
      colorScheme="red"
      w="100%"
      isDisabled={busy}
      leftIcon={busy ? <Spinner size="xs" /> : <StopIcon />}
      onClick={() => void panel.stop()}
    >
      {status === "connecting"
        ? "Подключение..."
        : status === "stopping"
          ? "Остановка..."
          : status === "finishing"
            ? "Завершение..."
            : "Остановить Live"}
    </Button>
  );
}

export function LivePanel({ panel, disabled = false }: LivePanelProps) {
  const status = useStore(panel, (state) => state.status);
  const finals = useStore(panel, (state) => state.finals);
  const partialText = useStore(panel, (state) => state.partialText);
  const recording = status === "recording";
  const transcript = liveTranscript(finals);

  return (
    <Flex direction="column" gap={3} mt={3} data-testid="live-panel">
      <SessionButton panel={panel} disabled={disabled} />
      {recording && (
        <Flex align="center" gap={2}>
          <span className="status-dot recorder live-pulse" />
          <Text fontSize="xs" fontFamily="mono" color="red.400" data-testid="live-mark">
            LIVE
          </Text>
        </Flex>
      )}
      {finals.length > 0 || partialText !== "" ? (
        <Box
          data-testid="live-text"
          bg="bg.surface"
          borderRadius="10px"
          border="1px solid"
          borderColor={recording ? "accent.500" : "line.base"}
          p={4}
          minH="120px"
          maxH="300px"
          overflowY="auto"
          fontFamily="mono"
          fontSize="sm"
        >
          <Text color="fg.primary" whiteSpace="pre-wrap" data-testid="live-transcript">
            {transcript}
          </Text>
          {partialText !== "" && (
            <>
              {finals.length > 0 && <Divider my={2} borderColor="line.base" />}
              <Text color="fg.muted" fontStyle="italic" data-testid="live-partial">
                {partialText}
              </Text>
            </>
          )}
        </Box>
      ) : (
        recording && (
          <Flex
            border="1px solid"
            borderColor="accent.500"
            borderRadius="10px"
            minH="80px"
            align="center"
            justify="center"
            p={4}
            data-testid="live-placeholder"
          >
            <Text fontSize="sm" color="fg.muted">
              Говорите — текст появится здесь...
            </Text>
          </Flex>
        )
      )}
    </Flex>
  );
}
