// A waveform view: draws a piece of audio into an element of the page, plays it, and carries
// one selection whose two edges the user drags. Built on wavesurfer.js and its regions plugin.
import WaveSurfer from "wavesurfer.js";
import RegionsPlugin, { type Region } from "wavesurfer.js/plugins/regions";

export interface WaveformLook {
  waveColor: string;
  progressColor: string;
  cursorColor: string;
  barWidth: number;
  barGap: number;
  barRadius: number;
  height: number;
  selectionColor: string;
}

export interface WaveformEvents {
  /** The audio is drawn and can play; its length in seconds. */
  ready(duration: number): void;
  /** The audio is decoded; its length in seconds. */
  decoded(duration: number): void;
  error(error: Error): void;
  play(): void;
  pause(): void;
  finish(): void;
  /** An edge of the selection was dragged to a new place. */
  selectionChanged(start: number, end: number): void;
}

export interface WaveformView {
  /** The loaded audio's length in seconds; 0 before it is known. */
  duration(): number;
  /** Shows the selection (a second call moves it). */
  select(start: number, end: number): void;
  setSelectionStart(seconds: number): void;
  setSelectionEnd(seconds: number): void;
  /** Plays the selection from its start and stops at its end. */
  playSelection(): void;
  pause(): void;
  /** Stops everything and removes the view; no event arrives afterwards. */
  destroy(): void;
}

/** What to draw: the audio, and its outline when it was made without decoding all of it. */
export interface WaveformSource {
  /** The audio itself, or with an outline the address it is played from. */
  audio: Blob | string;
  /** The loudest sample of equal stretches of the audio, 0..1. */
  peaks?: Float32Array;
  /** Its length in seconds; otherwise the player reads it from the audio. */
  duration?: number;
}

export function createWaveformView(
  container: HTMLElement,
  source: WaveformSource,
  look: WaveformLook,
  events: WaveformEvents,
): WaveformView {
  const regions = RegionsPlugin.create();
  const surfer = WaveSurfer.create({
    container,
    waveColor: look.waveColor,
    progressColor: look.progressColor,
    cursorColor: look.cursorColor,
    barWidth: look.barWidth,
    barGap: look.barGap,
    barRadius: look.barRadius,
    height: look.height,
    plugins: [regions],
  });
  let selection: Region | null = null;
  let destroyed = false;
  const guarded =
    <A extends unknown[]>(handler: (...args: A) => void) =>
    (...args: A) => {
      if (!destroyed) handler(...args);
    };

  surfer.on("ready", guarded(events.ready));
  surfer.on("decode", guarded(events.decoded));
  surfer.on("error", guarded(events.error));
  surfer.on("play", guarded(events.play));
  surfer.on("pause", guarded(events.pause));
  surfer.on("finish", guarded(events.finish));
  regions.on(
    "region-updated",
    guarded((region: Region) => events.selectionChanged(region.start, region.end)),
  );
  // A failed load is reported through the error event as well.
  const peaks = source.peaks ? [source.peaks] : undefined;
  const loaded =
    typeof source.audio === "string"
      ? surfer.load(source.audio, peaks, source.duration)
      : surfer.loadBlob(source.audio, peaks, source.duration);
  loaded.catch(() => undefined);

  return {
    duration: () => surfer.getDuration(),
    select(start, end) {
      if (selection) {
        selection.setOptions({ start, end });
        return;
      }
      selection = regions.addRegion({
        start,
        end,
        color: look.selectionColor,
        drag: false,
        resize: true,
      });
    },
    setSelectionStart: (seconds) => selection?.setOptions({ start: seconds }),
    setSelectionEnd: (seconds) => selection?.setOptions({ end: seconds }),
    playSelection() {
      if (selection) selection.play(true);
      else void surfer.play();
    },
    pause: () => surfer.pause(),
    destroy() {
      destroyed = true;
      surfer.destroy();
    },
  };
}
