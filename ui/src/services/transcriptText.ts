// The stored text of a transcript: one heading per speaker turn, "[mm:ss] Speaker A:", the
// turn's text under it, an empty line between turns. Other modules parse this format.
import type { Transcript } from "./transcriptTypes";

/** Whole seconds of a millisecond offset as mm:ss, or hh:mm:ss from one hour on. */
export function formatTurnTime(milliseconds: number | undefined): string {
  const total = Math.floor((milliseconds ?? 0) / 1000);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  const twoDigits = (n: number) => String(n).padStart(2, "0");
  const minutesAndSeconds = `${twoDigits(minutes)}:${twoDigits(seconds)}`;
  return hours > 0 ? `${twoDigits(hours)}:${minutesAndSeconds}` : minutesAndSeconds;
}

/** The text to show and store: speaker turns when asked for and present, else the plain text. */
export function transcriptText(transcript: Transcript, speakerLabels: boolean): string {
  const utterances = transcript.utterances ?? [];
  if (!speakerLabels || utterances.length === 0) return transcript.text ?? "";
  return utterances
    .map((turn) => `[${formatTurnTime(turn.start)}] Speaker ${turn.speaker}:\n${turn.text}`)
    .join("\n\n");
}
