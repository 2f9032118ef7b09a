import { CloseIcon } from "@chakra-ui/icons";
import {
  Box,
  Flex,
  IconButton,
  Slider,
  SliderFilledTrack,
  SliderThumb,
  SliderTrack,
  Spinner,
  Text,
} from "@chakra-ui/react";
import { useEffect, useRef, useState } from "react";
import { accentGradient } from "../theme";
import { discoverDuration } from "./durationDiscovery";
import { formatClock } from "./formatting";
import { PauseIcon, PlayIcon } from "./recordingIcons";

export interface AudioPlayerProps {
  src: string;
  /** A length saved earlier, for audio whose header carries none. */
  initialDuration?: number | null;
  onClose: () => void;
  onError: () => void;
  onDurationDiscovered?: (seconds: number) => void;
}

/** The inline player of one recording. */
export function AudioPlayer({
  src,
  initialDuration,
  onClose,
  onError,
  onDurationDiscovered,
}: AudioPlayerProps) {
  const audio = useRef<HTMLAudioElement>(null);
  const [duration, setDuration] = useState<number | null>(null);
  const [position, setPosition] = useState(0);
  const [isPlaying, setIsPlaying] = useState(false);
  const [ready, setReady] = useState(false);
  // The callbacks change with every render of the window; the discovery is set up once per source.
  const callbacks = useRef({ onError, onDurationDiscovered });
  callbacks.current = { onError, onDurationDiscovered };

  useEffect(() => {
    const element = audio.current;
    if (!element) return;
    setDuration(null);
    setPosition(0);
    setReady(false);
    const stop = discoverDuration(element, initialDuration, {
      useDuration: setDuration,
      onDurationDiscovered: (seconds) => callbacks.current.onDurationDiscovered?.(seconds),
      onPlayFailed: (error) => console.warn("[AudioPlayer] play() refused:", error),
    });
    return () => {
      stop();
      element.pause();
    };
    // initialDuration belongs to the source it came with: the discovery restarts per source only.
  }, [src]);

  const toggle = () => {
    const element = audio.current;
    if (!element) return;
    if (element.paused) {
      element
        .play()
        .catch((error: unknown) => console.warn("[AudioPlayer] play() refused:", error));
    } else {
      element.pause();
    }
  };

  const close = () => {
    const element = audio.current;
    if (element) {
      element.pause();
      element.currentTime = 0;
    }
    onClose();
  };

  return (
    <Box
      data-testid="audio-player"
      position="relative"
      mt={2}
      px={4}
      py={3}
      borderRadius="12px"
      border="1px solid"
      borderColor="accent.500"
      overflow="hidden"
    >
      <Box
        position="absolute"
        inset={0}
        bgImage={accentGradient}
        opacity={0.15}
        pointerEvents="none"
      />
      <audio
        ref={audio}
        src={src}
        preload="metadata"
        onPlay={() => setIsPlaying(true)}
        onPause={() => setIsPlaying(false)}
        onCanPlay={() => setReady(true)}
        onPlaying={() => setReady(true)}
        onTimeUpdate={(event) => setPosition(event.currentTarget.currentTime)}
        onEnded={(event) => {
          event.currentTarget.currentTime = 0;
          setPosition(0);
          setIsPlaying(false);
        }}
        onError={() => {
          setReady(true);
          callbacks.current.onError();
        }}
      />
      <Flex position="relative" align="center" gap={3}>
        <IconButton
          aria-label={isPlaying ? "Pause" : "Play"}
          icon={ready ? isPlaying ? <PauseIcon /> : <PlayIcon /> : <Spinner size="sm" />}
          onClick={toggle}
          isRound
          size="sm"
          bgImage={accentGradient}
          color="white"
          _hover={{ opacity: 0.9 }}
        />
        <Slider
          aria-label="Позиция"
          min={0}
          max={duration ?? 100}
          step={0.1}
          value={Math.min(position, duration ?? 100)}
          onChange={(value) => {
            if (audio.current) audio.current.currentTime = value;
            setPosition(value);
          }}
          flex={1}
          focusThumbOnChange={false}
        >
          <SliderTrack bg="line.light">
            <SliderFilledTrack bgImage={accentGradient} />
          </SliderTrack>
          <SliderThumb boxSize={3} />
        </Slider>
        <Text fontFamily="mono" fontSize="xs" whiteSpace="nowrap" data-testid="player-time">
          <Text as="span" color="accent.400">
            {formatClock(position)}
          </Text>
          <Text as="span" color="fg.muted">
            {" / "}
            {formatClock(duration)}
          </Text>
        </Text>
        <IconButton
          aria-label="Close"
          icon={<CloseIcon boxSize={2.5} />}
          onClick={close}
          size="xs"
          variant="ghost"
        />
      </Flex>
    </Box>
  );
}
