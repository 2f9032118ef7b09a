// The recorder panel under "Запись": status with the time, the drawing area, and the button that
// starts or stops the capture.
import { Box, Button, Flex, Text } from "@chakra-ui/react";
import { useEffect, useRef } from "react";
import { useStore } from "../../state/store";
import { drawIdle, drawLevels, fitCanvas } from "./levelDrawing";
import type { NativeCapture } from "./nativeCapture";

export interface AudioRecorderProps {
  capture: NativeCapture;
  /** While true, "Записать" is disabled. */
  disabled?: boolean;
}

/** Minutes, then two-digit seconds. */
export function formatRecordingTime(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

function LevelArea({ capture }: { capture: NativeCapture }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const levels = useStore(capture, (state) => state.levels);
  const latest = useRef(levels);
  latest.current = levels;

  const draw = () => {
    const context = canvas.current?.getContext("2d");
    if (!context) return;
    if (latest.current) drawLevels(context, latest.current);
    else drawIdle(context);
  };

  // Sized to its box, and again whenever the box changes size.
  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const resize = () => {
      if (fitCanvas(element)) draw();
    };
    resize();
    const observer = new ResizeObserver(resize);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(draw, [levels]);

  return (
    <Box
      as="canvas"
      ref={canvas}
      data-testid="recorder-levels"
      display="block"
      w="100%"
      h="48px"
      mt={3}
      bg="#0a0a0b"
      borderRadius="6px"
      border="1px solid"
      borderColor="line.base"
    />
  );
}

export function AudioRecorder({ capture, disabled = false }: AudioRecorderProps) {
  const recording = useStore(capture, (state) => state.recording);
  const seconds = useStore(capture, (state) => state.seconds);

  return (
    <Flex direction="column" gap={3} data-testid="audio-recorder">
      <Box
        bg="bg.surface"
        borderRadius="12px"
        border="1px solid"
        borderColor={recording ? "red.500" : "line.base"}
        p={3}
      >
        <Flex align="center" justify="space-between">
          <Flex align="center" gap={2}>
            <span className={recording ? "status-dot recorder recording" : "status-dot"} />
            <Text
              fontSize="xs"
              fontFamily="mono"
              textTransform="uppercase"
              letterSpacing="0.15em"
              data-testid="recorder-status"
            >
              {recording ? "REC" : "Ready"}
            </Text>
          </Flex>
          <Text className="stats-display" fontSize="sm" data-testid="recorder-time">
            {formatRecordingTime(seconds)}
          </Text>
        </Flex>
        <LevelArea capture={capture} />
      </Box>
      {recording ? (
        <Button
          colorScheme="red"
          w="100%"
          leftIcon={<StopIcon />}
          onClick={() => void capture.stop()}
        >
          Стоп
        </Button>
      ) : (
        <Button
          w="100%"
          colorScheme="purple"
          isDisabled={disabled}
          onClick={() => void capture.start()}
        >
          Записать
        </Button>
      )}
    </Flex>
  );
}

function StopIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
      <rect width="12" height="12" rx="2" fill="currentColor" />
    </svg>
  );
}
