// The trim dialog's waveform: made once the dialog's area is on the page, counted as ready when
// it has drawn, failed, or not answered within the waiting time, and destroyed with the area.
import { useEffect, useRef, useState } from "react";
import { createWaveformView, type WaveformView } from "../../platform/waveform";
import { waveformOutline } from "../../services/waveformPeaks";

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
  audio: Blob | null,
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
    const show = (outline: Awaited<ReturnType<typeof waveformOutline>>) => {
      if (left) return;
      const view = createWaveformView(area, { audio, ...outline }, LOOK, {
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
    // The outline spares decoding a long recording whole; without one the view decodes it.
    waveformOutline(audio).then(show, (error: unknown) => {
      console.warn("Waveform outline failed, decoding the whole audio:", error);
      show(null);
    });
    return () => {
      left = true;
      window.clearTimeout(timer);
      latestView.current = null;
      made?.destroy();
    };
  }, [area, audio]);

  return { view: latestView, ready, playing, duration };
}
