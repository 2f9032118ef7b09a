// What the work column shows about a file and a running transcription: sizes, durations, cost
// and time estimates, the progress text and percent, and the transcript's counts.
import type { TranscriptionProgress } from "../../services/transcriptTypes";
import { pricePerSecond } from "../../services/transcriptionSettings";

const BYTES_PER_MEGABYTE = 1024 * 1024;
/** The service takes about half the audio's length. */
const ESTIMATE_PER_AUDIO_SECOND = 0.5;
/** The bar never claims to be done before the service answers. */
export const MAX_ESTIMATED_PERCENT = 95;

export const megabytes = (bytes: number, decimals: number) =>
  (bytes / BYTES_PER_MEGABYTE).toFixed(decimals);

/** Whole seconds as minutes ":" two-digit seconds, for example 4:05. */
export function minutesAndSeconds(totalSeconds: number): string {
  const whole = Math.max(0, Math.floor(totalSeconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** US dollars for the audio with the model and speaker labels. */
export function estimatedCost(durationSeconds: number, speechModel: string): number {
  return durationSeconds * pricePerSecond(speechModel, true);
}

export function estimatedSeconds(durationSeconds: number): number {
  return Math.ceil(durationSeconds * ESTIMATE_PER_AUDIO_SECOND);
}

export function progressPercent(elapsedSeconds: number, estimate: number | null): number {
  if (!estimate || estimate <= 0) return 0;
  return Math.min((elapsedSeconds / estimate) * 100, MAX_ESTIMATED_PERCENT);
}

function stageText(progress: TranscriptionProgress | null): string {
  if (!progress?.stage) return "";
  if (progress.stage === "uploading") return "Загрузка аудио файла...";
  if (progress.stage !== "transcribing") return "Обработка...";
  switch (progress.status) {
    case "queued":
      return "В очереди на транскрибацию...";
    case "processing":
      return "Транскрибация аудио...";
    case "completed":
      return "Транскрибация завершена!";
    default:
      return "Обработка...";
  }
}

/** For example "Транскрибация аудио... (1:05 / ~4:30)". */
export function progressText(
  progress: TranscriptionProgress | null,
  transcribing: boolean,
  elapsedSeconds: number,
  estimate: number | null,
): string {
  const text = stageText(progress);
  if (!text || !transcribing || elapsedSeconds <= 0) return text;
  const of = estimate ? ` / ~${minutesAndSeconds(estimate)}` : "";
  return `${text} (${minutesAndSeconds(elapsedSeconds)}${of})`;
}

export function wordCount(text: string): number {
  return text.split(/\s+/).length;
}

export function transcriptDownloadName(now: Date = new Date()): string {
  return `транскрибация-${now.getTime()}.txt`;
}

/** The file's duration with its estimated cost and time; all null while the duration is unknown. */
export function fileEstimates(duration: number | null, speechModel: string) {
  if (duration === null) return { fileDuration: null, estimatedCost: null, estimatedSeconds: null };
  return {
    fileDuration: duration,
    estimatedCost: estimatedCost(duration, speechModel),
    estimatedSeconds: estimatedSeconds(duration),
  };
}
