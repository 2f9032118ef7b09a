// The speaker turns of a stored transcript with their start times, for navigation and subtitles.
// A heading is "[m:ss] Name:", "[mm:ss] Name:" or "[h:mm:ss] Name:" alone on its line (the host's
// search index reads headings the same way).

export interface TimedTurn {
  /** Milliseconds from the recording's start; null for text before the first heading. */
  start: number | null;
  /** The heading's name, trimmed; empty without a heading. */
  speaker: string;
  /** The turn's lines, trimmed, joined by line feeds. */
  text: string;
  /** The heading's line number in the text (0-based); the first text line without a heading. */
  line: number;
}

const TIMED_HEADING = /^\s*\[(\d{1,3}):(\d{2})(?::(\d{2}))?\]\s*(.*?)\s*:\s*$/;

function headingOf(line: string): { start: number; speaker: string } | null {
  const found = TIMED_HEADING.exec(line);
  if (!found) return null;
  const [, first, second, third, speaker] = found;
  const parts = [first, second, third].filter((part) => part !== undefined).map(Number);
  const [hours, minutes, seconds] = parts.length === 3 ? parts : [0, ...parts];
  if (seconds! > 59 || (parts.length === 3 && minutes! > 59) || !speaker) return null;
  return { start: ((hours! * 60 + minutes!) * 60 + seconds!) * 1000, speaker };
}

/** The turns in order; text without any heading is one turn without a time. */
export function parseTimedTurns(text: string): TimedTurn[] {
  const turns: TimedTurn[] = [];
  let current: TimedTurn | null = null;
  text.split(/\r?\n/).forEach((line, number) => {
    const heading = headingOf(line);
    if (heading) {
      current = { ...heading, text: "", line: number };
      turns.push(current);
      return;
    }
    const content = line.trim();
    if (content === "") return;
    if (current === null) {
      current = { start: null, speaker: "", text: "", line: number };
      turns.push(current);
    }
    current.text = current.text === "" ? content : `${current.text}\n${content}`;
  });
  return turns;
}

/** The turn playing at `milliseconds`: the last timed turn that has started, or null. */
export function turnAt(turns: TimedTurn[], milliseconds: number): number | null {
  let playing: number | null = null;
  turns.forEach((turn, index) => {
    if (turn.start !== null && turn.start <= milliseconds) playing = index;
  });
  return playing;
}
