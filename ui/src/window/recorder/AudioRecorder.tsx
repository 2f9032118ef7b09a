// The recorder panel under "Запись": in a browser the input list and the meeting line, then the
// status with the time, the drawing area (oscilloscope or level bars), and the buttons that
// start, pause and stop the capture.
import { Box, Button, Flex, IconButton, Select, Text, Tooltip } from "@chakra-ui/react";
import { useEffect, useRef } from "react";
import type { PlatformMode } from "../../platform";
import { useStore, type Store } from "../../state/store";
import type { Capture, Levels } from "../../state/recorder/capture";
import { inputDeviceLabel } from "../../state/recorder/deviceChoice";
import type { InputPreview, InputPreviewState } from "../../state/recorder/inputPreview";
import { drawIdle, drawLevels, drawOscilloscope, fitCanvas } from "./levelDrawing";

export interface AudioRecorderProps {
  capture: Capture;
  /** The chosen input and its preview; null where the page cannot open inputs. */
  preview: InputPreview | null;
  mode: PlatformMode;
  /** While true, "Записать" is disabled. */
  disabled?: boolean;
}

const PAUSED_COLOUR = "#f59e0b";

/** Minutes, then two-digit seconds. */
export function formatRecordingTime(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

function statusText(recording: boolean, paused: boolean, meetingMode: boolean): string {
  if (paused) return "Пауза";
  if (recording) return meetingMode ? "REC 🎧" : "REC";
  return "Ready";
}

interface DrawingProps {
  capture: Capture;
  analyser: AnalyserNode | null;
}

/**
 * The drawing area: the native capture's level bars while it reports them, else the input's
 * oscilloscope at every display frame while a preview runs (the idle line while paused), else
 * the idle line.
 */
function DrawingArea({ capture, analyser }: DrawingProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const levels = useStore(capture, (state) => state.levels);
  const latest = useRef<{ levels: Levels | null; analyser: AnalyserNode | null }>({
    levels,
    analyser,
  });
  latest.current = { levels, analyser };

  const drawStill = () => {
    const context = canvas.current?.getContext("2d");
    if (!context) return;
    if (latest.current.levels) drawLevels(context, latest.current.levels);
    else drawIdle(context);
  };

  // Sized to its box, and again whenever the box changes size.
  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const resize = () => {
      if (fitCanvas(element)) drawStill();
    };
    resize();
    const observer = new ResizeObserver(resize);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(drawStill, [levels]);

  useEffect(() => {
    if (!analyser) {
      drawStill();
      return;
    }
    const values = new Uint8Array(analyser.fftSize / 2);
    let frame = 0;
    const loop = () => {
      frame = requestAnimationFrame(loop);
      const context = canvas.current?.getContext("2d");
      if (!context || latest.current.levels) return;
      const { recording, paused } = capture.getState();
      if (paused) {
        drawIdle(context);
        return;
      }
      analyser.getByteTimeDomainData(values);
      drawOscilloscope(context, values, recording);
    };
    frame = requestAnimationFrame(loop);
    return () => cancelAnimationFrame(frame);
  }, [analyser, capture]);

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

function InputChoice({ preview, recording }: { preview: InputPreview; recording: boolean }) {
  const devices = useStore(preview, (state) => state.devices);
  const selected = useStore(preview, (state) => state.selectedDeviceId);
  return (
    <Flex gap={2}>
      <Select
        size="sm"
        value={selected}
        isDisabled={recording}
        aria-label="Микрофон"
        data-testid="recorder-device"
        onChange={(event) => void preview.chooseByHand(event.target.value)}
      >
        <option value="">Системный микрофон</option>
        {devices
          .filter((device) => device.deviceId !== "")
          .map((device) => (
            <option key={device.deviceId} value={device.deviceId}>
              {inputDeviceLabel(device)}
            </option>
          ))}
      </Select>
      <Tooltip label="Обновить список устройств">
        <IconButton
          size="sm"
          variant="outline"
          aria-label="Обновить список устройств"
          icon={<RefreshIcon />}
          isDisabled={recording}
          onClick={() => void preview.listDevices()}
        />
      </Tooltip>
    </Flex>
  );
}

function MeetingLine({ preview }: { preview: InputPreview }) {
  const selectedLabel = useStore(
    preview,
    (state) =>
      state.devices.find((device) => device.deviceId === state.selectedDeviceId)?.label ?? "",
  );
  const headphones = selectedLabel.toLowerCase().includes("nothing");
  return (
    <Text fontSize="xs" color="fg.secondary" data-testid="meeting-line">
      🎧 Встреча —{" "}
      {headphones ? (
        <Text as="span" color="orange.300">
          наушники (может не работать в окне приложения)
        </Text>
      ) : (
        <Text as="span" color="purple.400">
          MacBook mic
        </Text>
      )}
      {" + системный звук"}
    </Text>
  );
}

/** Stands in for the preview where there is none: no meeting mode, nothing to draw. */
const noPreviewStore: Store<Pick<InputPreviewState, "meetingMode" | "analyser">> = {
  getState: () => NO_PREVIEW,
  subscribe: () => () => {},
};
const NO_PREVIEW = { meetingMode: false, analyser: null };

export function AudioRecorder({ capture, preview, mode, disabled = false }: AudioRecorderProps) {
  const recording = useStore(capture, (state) => state.recording);
  const paused = useStore(capture, (state) => state.paused);
  const seconds = useStore(capture, (state) => state.seconds);
  const source: Store<Pick<InputPreviewState, "meetingMode" | "analyser">> =
    preview ?? noPreviewStore;
  const meetingMode = useStore(source, (state) => state.meetingMode);
  const analyser = useStore(source, (state) => state.analyser);
  const browser = mode === "browser";
  const dotClass = recording && !paused ? "status-dot recorder recording" : "status-dot";

  return (
    <Flex direction="column" gap={3} data-testid="audio-recorder">
      {browser && preview && <InputChoice preview={preview} recording={recording} />}
      {browser && preview && meetingMode && <MeetingLine preview={preview} />}
      <Box
        bg="bg.surface"
        borderRadius="12px"
        border="1px solid"
        borderColor={paused ? PAUSED_COLOUR : recording ? "red.500" : "line.base"}
        p={3}
      >
        <Flex align="center" justify="space-between">
          <Flex align="center" gap={2}>
            <span className={dotClass} style={paused ? { background: PAUSED_COLOUR } : undefined} />
            <Text
              fontSize="xs"
              fontFamily="mono"
              textTransform="uppercase"
              letterSpacing="0.15em"
              data-testid="recorder-status"
            >
              {statusText(recording, paused, meetingMode)}
            </Text>
          </Flex>
          <Text className="stats-display" fontSize="sm" data-testid="recorder-time">
            {formatRecordingTime(seconds)}
          </Text>
        </Flex>
        <DrawingArea capture={capture} analyser={analyser} />
      </Box>
      {recording ? (
        <Flex gap={2}>
          {capture.pause && (
            <IconButton
              variant="outline"
              colorScheme="yellow"
              aria-label={paused ? "Resume" : "Pause"}
              icon={paused ? <PlayIcon /> : <PauseIcon />}
              onClick={() => (paused ? capture.resume?.() : capture.pause?.())}
            />
          )}
          <Button
            flex={1}
            colorScheme="red"
            leftIcon={<StopIcon />}
            onClick={() => void capture.stop()}
          >
            Стоп
          </Button>
        </Flex>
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

function PauseIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
      <rect x="1" width="3.5" height="12" rx="1" fill="currentColor" />
      <rect x="7.5" width="3.5" height="12" rx="1" fill="currentColor" />
    </svg>
  );
}

function PlayIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
      <path d="M2 1l9 5-9 5z" fill="currentColor" />
    </svg>
  );
}

function RefreshIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
      <path
        d="M13.5 8a5.5 5.5 0 1 1-1.6-3.9M13.5 2.5v3h-3"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.5"
        strokeLinecap="round"
      />
    </svg>
  );
}
