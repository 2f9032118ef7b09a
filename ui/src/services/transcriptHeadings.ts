// Reading and rewriting the speaker headings of a stored transcript ("[00:05] Speaker A:" or, once
// named, "[00:05] Анна:"): the speakers in order with a few of their lines, renaming a speaker at
// line starts, and the turns' times rebuilt from the headings that still carry a service label.

export interface TranscriptSpeaker {
  /** The heading's name, trimmed: "Speaker A", "Анна". */
  name: string;
  /** The first non-blank lines of the speaker's turns, trimmed. */
  sampleLines: string[];
}

/** A speaker's turn as rebuilt from its heading; milliseconds. */
export interface TimelineTurn {
  speaker: string;
  start: number;
  end: number;
}

export const SAMPLE_LINES_PER_SPEAKER = 3;
/** How long the last turn of a rebuilt timeline is taken to last. */
export const LAST_TURN_MS = 30_000;

/** An optional "[...]" with the blanks after it, at a line start. */
const BRACKETED = String.raw`\[[^\]\r\n]*\][^\S\r\n]*`;
/** The service's label after the word Speaker: no white space, no colon. */
const SERVICE_LABEL = String.raw`Speaker\s+([^\s:]+)`;

const HEADING_LINE = new RegExp(String.raw`^(?:${BRACKETED})?(.*):\s*$`);
const TIMED_SERVICE_HEADING = new RegExp(
  String.raw`^\[(\d{1,2}):(\d{2})(?::(\d{2}))?\][^\S\r\n]*${SERVICE_LABEL}:`,
);

/** The speakers of the text in order of first heading, each with up to three sample lines. */
export function parseTranscriptSpeakers(text: string): TranscriptSpeaker[] {
  const speakers: TranscriptSpeaker[] = [];
  let current: TranscriptSpeaker | null = null;
  for (const line of text.split(/\r?\n/)) {
    const name = HEADING_LINE.exec(line)?.[1]?.trim();
    if (name) {
      current = speakers.find((speaker) => speaker.name === name) ?? null;
      if (current === null) {
        current = { name, sampleLines: [] };
        speakers.push(current);
      }
      continue;
    }
    const content = line.trim();
    if (current && content !== "" && current.sampleLines.length < SAMPLE_LINES_PER_SPEAKER) {
      current.sampleLines.push(content);
    }
  }
  return speakers;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * Every line that begins with an optional "[...]" and `heading` followed by a colon gets `name`
 * in place of the heading; the bracketed part and the rest of the line stay as they were.
 */
export function renameHeading(text: string, heading: string, name: string): string {
  const pattern = new RegExp(String.raw`^(${BRACKETED})?${escapeRegExp(heading)}[^\S\r\n]*:`, "gm");
  return text.replace(
    pattern,
    (_line, bracketed: string | undefined) => `${bracketed ?? ""}${name}:`,
  );
}

/** Each mapped heading name renamed to its chosen name. */
export function renameHeadings(text: string, mapping: Record<string, string>): string {
  return Object.entries(mapping).reduce(
    (renamed, [heading, name]) => renameHeading(renamed, heading, name),
    text,
  );
}

/** The service's label in a heading name that contains "Speaker <label>", else null. */
export function serviceLabelOf(headingName: string): string | null {
  return new RegExp(SERVICE_LABEL).exec(headingName)?.[1] ?? null;
}

/**
 * The turns of the headings "[m:ss] Speaker X:" / "[h:mm:ss] Speaker X:" in milliseconds: each
 * ends where the next begins, the last LAST_TURN_MS after its start. Named headings are skipped.
 */
export function rebuildTimeline(text: string): TimelineTurn[] {
  const starts: { speaker: string; start: number }[] = [];
  for (const line of text.split(/\r?\n/)) {
    const found = TIMED_SERVICE_HEADING.exec(line);
    if (!found) continue;
    const [, first, second, third, label] = found;
    const [hours, minutes, seconds] = (
      third === undefined ? ["0", first, second] : [first, second, third]
    ).map(Number);
    starts.push({
      speaker: label as string,
      start: ((hours! * 60 + minutes!) * 60 + seconds!) * 1000,
    });
  }
  return starts.map((turn, index) => ({
    ...turn,
    end: starts[index + 1]?.start ?? turn.start + LAST_TURN_MS,
  }));
}
