// Finding the length of audio whose header carries none (recordings of a browser's recorder):
// seek far past the end so that the engine reads the file through, and give up after 500 ms.

/** How long the end-seek may take before playback starts without a length. */
export const END_SEEK_PATIENCE_MS = 500;
const FAR_PAST_THE_END = 1e101;

export interface DiscoveryHooks {
  /** The slider's end: a length from the element or the saved one. */
  useDuration(seconds: number): void;
  /** Called at most once, with the first finite positive length the element reports. */
  onDurationDiscovered(seconds: number): void;
  onPlayFailed(error: unknown): void;
}

const isLength = (value: number) => Number.isFinite(value) && value > 0;

/** Watches the element's events; returns a function that stops watching. */
export function discoverDuration(
  audio: HTMLMediaElement,
  initialDuration: number | null | undefined,
  hooks: DiscoveryHooks,
): () => void {
  let reported = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const play = () => {
    audio.play().catch((error: unknown) => hooks.onPlayFailed(error));
  };
  const take = (seconds: number) => {
    hooks.useDuration(seconds);
    if (!reported) {
      reported = true;
      hooks.onDurationDiscovered(seconds);
    }
  };
  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const metadataLoaded = () => {
    if (isLength(audio.duration)) {
      take(audio.duration);
      play();
    } else if (initialDuration && initialDuration > 0) {
      hooks.useDuration(initialDuration);
      play();
    } else {
      audio.currentTime = FAR_PAST_THE_END;
      timer = setTimeout(() => {
        timer = null;
        audio.currentTime = 0;
        play();
      }, END_SEEK_PATIENCE_MS);
    }
  };
  const seeked = () => {
    if (!isLength(audio.duration)) return;
    const endSeek = timer !== null;
    cancelTimer();
    take(audio.duration);
    // The end-seek's own arrival starts playback from the beginning; a seek of the user's
    // moves nothing.
    if (endSeek) {
      if (audio.duration - audio.currentTime <= 0.1) audio.currentTime = 0;
      play();
    }
  };
  const lengthChanged = () => {
    if (isLength(audio.duration)) take(audio.duration);
  };

  audio.addEventListener("loadedmetadata", metadataLoaded);
  audio.addEventListener("seeked", seeked);
  audio.addEventListener("durationchange", lengthChanged);
  audio.addEventListener("canplay", lengthChanged);
  return () => {
    cancelTimer();
    audio.removeEventListener("loadedmetadata", metadataLoaded);
    audio.removeEventListener("seeked", seeked);
    audio.removeEventListener("durationchange", lengthChanged);
    audio.removeEventListener("canplay", lengthChanged);
  };
}
