// A stored transcript as subtitles (SRT, WebVTT: one cue per turn, from its heading's time to the
// next turn's, the last to the recording's end) and as Markdown.
import { parseTimedTurns, type TimedTurn } from "./transcriptTurns";

/** How long the last cue lasts when the recording's length is unknown. */
export const LAST_CUE_MS = 30_000;

interface Cue {
  start: number;
  end: number;
  speaker: string;
  text: string;
}

function cuesOf(text: string, durationSeconds: number | null): Cue[] {
  const timed = parseTimedTurns(text).map((turn, index): TimedTurn =>
    // Text before any heading starts at the beginning.
    turn.start === null && index === 0 ? { ...turn, start: 0 } : turn,
  );
  const turns = timed.filter((turn) => turn.start !== null && turn.text !== "");
  const recordingEnd =
    durationSeconds !== null && durationSeconds > 0 ? Math.round(durationSeconds * 1000) : null;
  return turns.map((turn, index) => {
    const start = turn.start!;
    const next = turns[index + 1]?.start ?? recordingEnd ?? start + LAST_CUE_MS;
    return { start, end: Math.max(start, next), speaker: turn.speaker, text: turn.text };
  });
}

function clock(milliseconds: number, fraction: "," | "."): string {
  const two = (value: number) => String(value).padStart(2, "0");
  const hours = Math.floor(milliseconds / 3_600_000);
  const minutes = Math.floor((milliseconds % 3_600_000) / 60_000);
  const seconds = Math.floor((milliseconds % 60_000) / 1000);
  const rest = String(milliseconds % 1000).padStart(3, "0");
  return `${two(hours)}:${two(minutes)}:${two(seconds)}${fraction}${rest}`;
}

/** Cue text may not hold an empty line (it would end the cue) nor, in WebVTT, "-->". */
function cueLines(text: string): string {
  return text.replace(/\n\s*\n/g, "\n").replace(/-->/g, "→");
}

export function toSrt(text: string, durationSeconds: number | null): string {
  return cuesOf(text, durationSeconds)
    .map((cue, index) => {
      const label = cue.speaker === "" ? "" : `${cue.speaker}: `;
      return `${index + 1}\n${clock(cue.start, ",")} --> ${clock(cue.end, ",")}\n${label}${cueLines(cue.text)}\n`;
    })
    .join("\n");
}

function escapeVtt(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

export function toVtt(text: string, durationSeconds: number | null): string {
  const cues = cuesOf(text, durationSeconds).map((cue) => {
    const voice = cue.speaker === "" ? "" : `<v ${escapeVtt(cue.speaker)}>`;
    return `${clock(cue.start, ".")} --> ${clock(cue.end, ".")}\n${voice}${escapeVtt(cueLines(cue.text))}\n`;
  });
  return ["WEBVTT\n", ...cues].join("\n");
}

function escapeMarkdown(text: string): string {
  return text.replace(/([\\`*_[\]<>#|])/g, "\\$1");
}

function markdownTime(milliseconds: number): string {
  const total = Math.floor(milliseconds / 1000);
  const two = (value: number) => String(value).padStart(2, "0");
  const hours = Math.floor(total / 3600);
  const rest = `${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
  return hours > 0 ? `${two(hours)}:${rest}` : rest;
}

/** The recording's name as the title, each turn as a heading line and its paragraph. */
export function toMarkdown(text: string, name: string): string {
  const blocks = parseTimedTurns(text).map((turn) => {
    const paragraph = turn.text.split("\n").map(escapeMarkdown).join("  \n");
    if (turn.speaker === "") return paragraph;
    const time = turn.start === null ? "" : `[${markdownTime(turn.start)}] `;
    return `**${time}${escapeMarkdown(turn.speaker)}:**  \n${paragraph}`;
  });
  return `# ${escapeMarkdown(name)}\n\n${blocks.join("\n\n")}\n`;
}
