// The rules of the trim dialog's selection: reading the typed times, which typed values are
// taken, when the actions are possible, and the exported clip's name.
import { formatClock } from "../recordings/formatting";

export { formatClock as formatTrimTime };

/** An edge closer than this to the recording's own edge does not count as a change. */
export const WHOLE_RECORDING_TOLERANCE = 0.1;

const DECIMAL = /^[-+]?(\d+([.,]\d*)?|[.,]\d+)$/;
const WHOLE = /^[-+]?\d+$/;

function decimal(text: string): number | null {
  const trimmed = text.trim();
  return DECIMAL.test(trimmed) ? Number(trimmed.replace(",", ".")) : null;
}

/**
 * A typed time in seconds: minutes ":" seconds when the text has exactly one colon (whole
 * minutes, decimal seconds), a decimal number of seconds otherwise; 0 when it cannot be read.
 */
export function parseTrimTime(text: string): number {
  const parts = text.split(":");
  if (parts.length === 2) {
    const [minutesText = "", secondsText = ""] = parts;
    const seconds = decimal(secondsText);
    if (!WHOLE.test(minutesText.trim()) || seconds === null) return 0;
    return Number(minutesText.trim()) * 60 + seconds;
  }
  return decimal(text) ?? 0;
}

export interface Selection {
  start: number;
  end: number;
}

/** The new start when the typed value is taken (at least 0 and before the end), else null. */
export function acceptedStart(text: string, selection: Selection): number | null {
  const value = parseTrimTime(text);
  return value >= 0 && value < selection.end ? value : null;
}

/** The new end when the typed value is taken (after the start), else null. */
export function acceptedEnd(text: string, selection: Selection): number | null {
  const value = parseTrimTime(text);
  return value > selection.start ? value : null;
}

export interface ActionState {
  ready: boolean;
  trimming: boolean;
  exporting: boolean;
  /** The length of the loaded audio; 0 while it is not known. */
  total: number;
}

export function canExport(selection: Selection, state: ActionState): boolean {
  return state.ready && selection.end - selection.start > 0 && !state.trimming;
}

/** A cut needs a selection that differs from the whole recording. */
export function canCut(selection: Selection, state: ActionState): boolean {
  const startMoved = selection.start > WHOLE_RECORDING_TOLERANCE;
  const endMoved = state.total > 0 && selection.end < state.total - WHOLE_RECORDING_TOLERANCE;
  return state.ready && !state.exporting && (startMoved || endMoved);
}

/** The stretch that is cut out: an end typed beyond the audio stops at the audio's end. */
export function cutRange(selection: Selection, total: number): Selection {
  return {
    start: selection.start,
    end: total > 0 ? Math.min(selection.end, total) : selection.end,
  };
}

function clipTime(seconds: number): string {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}m${String(whole % 60).padStart(2, "0")}s`;
}

/** clip_<UTC moment as 2026-05-26T10-34-05>_<start>-<end>.wav, times as 0m05s. */
export function clipFileName(now: Date, selection: Selection): string {
  const moment = now.toISOString().replace(/[:.]/g, "-").slice(0, 19);
  return `clip_${moment}_${clipTime(selection.start)}-${clipTime(selection.end)}.wav`;
}
