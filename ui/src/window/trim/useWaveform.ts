// The trim dialog's waveform: made once the dialog's area is on the page, counted as ready when
// it has drawn, failed, or not answered within the waiting time, and destroyed with the area.
import { useEffect, useRef, useState } from "react";
import {
  createWaveformView,
  type WaveformSource,
  type WaveformView,
} from "../../platform/waveform";
import { waveformOutline } from "../../audio/waveformPeaks";
import type { TrimAudio } from "./trimAudio";

export const WAVEFORM_WAIT_MS = 10_000;

const LOOK = {
  waveColor: "#a855f7",
  progressColor: "#7c3aed",
  cursorColor: "#ec4899",
  barWidth: 2,
  barGap: 1,
  barRadius: 2,
  height: 120,
  selectionColor: "rgba(168, 85, 247, 0.15)",
};

export interface WaveformHandlers {
  /** The whole audio is known: select all of it. */
  loaded(duration: number): void;
  decoded(duration: number): void;
  selectionChanged(start: number, end: number): void;
}

export function useWaveform(
  area: HTMLElement | null,
  audio: TrimAudio | null,
  handlers: WaveformHandlers,
) {
  const [ready, setReady] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [duration, setDuration] = useState(0);
  const latestView = useRef<WaveformView | null>(null);
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!area || !audio) return;
    setReady(false);
    setPlaying(false);
    setDuration(0);
    let settled = false;
    const settle = () => {
      settled = true;
      window.clearTimeout(timer);
      setReady(true);
    };
    const timer = window.setTimeout(() => {
      if (settled) return;
      console.warn(`Waveform did not load within ${WAVEFORM_WAIT_MS / 1000} s`);
      settle();
    }, WAVEFORM_WAIT_MS);
    let made: WaveformView | null = null;
    let left = false;
    const show = (source: WaveformSource) => {
      if (left) return;
      const view = createWaveformView(area, source, LOOK, {
        ready(seconds) {
          view.select(0, seconds);
          setDuration(seconds);
          latest.current.loaded(seconds);
          settle();
        },
        decoded(seconds) {
          if (seconds > 0) latest.current.decoded(seconds);
        },
        error(error) {
          console.error("Waveform error:", error);
          settle();
        },
        play: () => setPlaying(true),
        pause: () => setPlaying(false),
        finish: () => setPlaying(false),
        selectionChanged: (start, end) => latest.current.selectionChanged(start, end),
      });
      made = view;
      latestView.current = view;
    };
    // The outline spares reading and decoding a long recording whole: the view then plays the
    // audio from its address. Without one the view decodes the whole audio.
    const showWhole = () =>
      audio.whole().then(
        (blob) => show({ audio: blob }),
        (error: unknown) => {
          console.error("Waveform error:", error);
          if (!left) settle();
        },
      );
    waveformOutline(audio.bytes).then(
      (outline) => (outline ? show({ audio: audio.address, ...outline }) : showWhole()),
      (error: unknown) => {
        console.warn("Waveform outline failed, decoding the whole audio:", error);
        void showWhole();
      },
    );
    return () => {
      left = true;
      window.clearTimeout(timer);
      latestView.current = null;
      made?.destroy();
    };
  }, [area, audio]);

  return { view: latestView, ready, playing, duration };
}
