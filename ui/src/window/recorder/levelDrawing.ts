// The recorder's drawing area: the idle centre line and the native capture's level bars.
import type { Levels } from "./nativeCapture";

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
