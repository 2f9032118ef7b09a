// The recorder's drawing area: the idle centre line, the input's oscilloscope and the native
// capture's level bars.
import type { Levels } from "../../state/recorder/capture";

const BAR_HEIGHT = 4;
export const MIC_BAR_COLOUR = "#a855f7";
export const SYSTEM_BAR_COLOUR = "#ef4444";

/** Sizes the canvas to its box times the display's pixel ratio; drawing stays in box units. */
export function fitCanvas(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  const context = canvas.getContext("2d");
  if (!context) return null;
  const ratio = window.devicePixelRatio || 1;
  const { width, height } = canvas.getBoundingClientRect();
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  return context;
}

function boxSize(context: CanvasRenderingContext2D) {
  const ratio = window.devicePixelRatio || 1;
  return { width: context.canvas.width / ratio, height: context.canvas.height / ratio };
}

export function drawIdle(context: CanvasRenderingContext2D) {
  const { width, height } = boxSize(context);
  context.clearRect(0, 0, width, height);
  context.fillStyle = "rgba(74, 72, 80, 0.3)";
  context.fillRect(0, Math.floor(height / 2), width, 1);
}

/** The microphone's bar rises above the middle, the system audio's falls below it. */
export function drawLevels(context: CanvasRenderingContext2D, levels: Levels) {
  const { width, height } = boxSize(context);
  const middle = height / 2;
  const clamp = (level: number) => Math.min(1, Math.max(0, level));
  context.clearRect(0, 0, width, height);
  context.fillStyle = MIC_BAR_COLOUR;
  context.fillRect(0, middle - clamp(levels.mic) * middle, width, BAR_HEIGHT);
  context.fillStyle = SYSTEM_BAR_COLOUR;
  context.fillRect(0, middle + clamp(levels.system) * middle, width, BAR_HEIGHT);
}

/** Fourfold gain: quiet speech still fills the area. */
const OSCILLOSCOPE_GAIN = 4;

/**
 * One frame of the oscilloscope over the analyser's time-domain bytes (128 is silence): purple
 * while previewing, red while recording.
 */
export function drawOscilloscope(
  context: CanvasRenderingContext2D,
  values: Uint8Array,
  recording: boolean,
) {
  const { width, height } = boxSize(context);
  const half = height / 2;
  context.clearRect(0, 0, width, height);
  context.fillStyle = "rgba(74, 72, 80, 0.15)";
  context.fillRect(0, Math.floor(half), width, 1);
  context.save();
  context.lineWidth = 1.5;
  context.strokeStyle = recording ? "#ff3b30" : MIC_BAR_COLOUR;
  context.shadowColor = recording ? "rgba(255, 59, 48, 0.4)" : "rgba(168, 85, 247, 0.3)";
  context.shadowBlur = 6;
  context.beginPath();
  const step = values.length > 1 ? width / (values.length - 1) : width;
  values.forEach((value, index) => {
    const y = (1 + (value / 128 - 1) * OSCILLOSCOPE_GAIN) * half;
    if (index === 0) context.moveTo(0, y);
    else context.lineTo(index * step, y);
  });
  context.stroke();
  context.restore();
}
