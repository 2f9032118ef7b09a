// The voice sample of one speaker that a voiceprint is made from: up to 30 s of that speaker's
// turns, cut out of the recording and joined into one WAV clip.
import { decodeAudio, sliceAudio } from "../audio/audioConversion";
import { durationSeconds, type SampledAudio } from "../audio/sampledAudio";
import type { TimedUtterance } from "./speakerMatching";
import { encodeWav } from "../audio/wavEncoding";

export const LONGEST_VOICE_SAMPLE_SECONDS = 30;
export const SHORTEST_VOICE_SAMPLE_SECONDS = 5;
/** A piece shorter than this may hold no whole sample frame. */
const SHORTEST_PIECE_MS = 10;
export const NO_BUFFERS_TO_CONCATENATE = "No buffers to concatenate";

/** Milliseconds from the start of the audio. */
export interface SampleSegment {
  start: number;
  end: number;
}

export interface VoiceSample {
  segments: SampleSegment[];
  totalSeconds: number;
}

/** The label's turns in time order, taken from their starts until the longest length is reached. */
export function selectVoiceSample(
  utterances: TimedUtterance[],
  label: string,
  longestSeconds = LONGEST_VOICE_SAMPLE_SECONDS,
  shortestSeconds = SHORTEST_VOICE_SAMPLE_SECONDS,
): VoiceSample | null {
  const turns = utterances
    .filter(
      (u): u is Required<TimedUtterance> =>
        u.speaker === label &&
        typeof u.start === "number" &&
        typeof u.end === "number" &&
        u.end > u.start,
    )
    .sort((a, b) => a.start - b.start);
  const longest = longestSeconds * 1000;
  const segments: SampleSegment[] = [];
  let total = 0;
  for (const turn of turns) {
    if (total >= longest) break;
    const length = Math.min(turn.end - turn.start, longest - total);
    segments.push({ start: turn.start, end: turn.start + length });
    total += length;
  }
  if (total < shortestSeconds * 1000) return null;
  return { segments, totalSeconds: total / 1000 };
}

/**
 * The segments within the audio's length (milliseconds): a segment running past the end is cut
 * short there, one left with less than SHORTEST_PIECE_MS is left out. The transcript's times can
 * lie beyond the audio (a recording cut shorter, a file ending early).
 */
export function segmentsWithin(segments: SampleSegment[], lengthMs: number): SampleSegment[] {
  return segments
    .map((segment) => ({ start: segment.start, end: Math.min(segment.end, lengthMs) }))
    .filter((segment) => segment.end - segment.start >= SHORTEST_PIECE_MS);
}

/** Why no voiceprint is made from a sample of this many seconds. */
export function tooLittleSpeechText(seconds: number): string {
  return (
    `В записи ${seconds.toFixed(1).replace(".", ",")} с речи этого человека, ` +
    `а для голоса нужно не меньше ${SHORTEST_VOICE_SAMPLE_SECONDS} с`
  );
}

/** The pieces end to end: the first piece's rate, the smallest channel count among them. */
function concatenate(pieces: SampledAudio[]): SampledAudio {
  const first = pieces[0];
  if (!first) throw new Error(NO_BUFFERS_TO_CONCATENATE);
  const channelCount = Math.min(...pieces.map((piece) => piece.channels.length));
  const frames = pieces.reduce((sum, piece) => sum + (piece.channels[0]?.length ?? 0), 0);
  const channels = Array.from({ length: channelCount }, (_, c) => {
    const joined = new Float32Array(frames);
    let offset = 0;
    for (const piece of pieces) {
      const channel = piece.channels[c]!;
      joined.set(channel, offset);
      offset += channel.length;
    }
    return joined;
  });
  return { sampleRate: first.sampleRate, channels };
}

/**
 * The clip of the segments that lie within the audio; refused with the reason when what is left
 * is shorter than the shortest sample.
 */
export async function buildVoiceClip(audio: Blob, segments: SampleSegment[]): Promise<Blob> {
  if (segments.length === 0) throw new Error(NO_BUFFERS_TO_CONCATENATE);
  const decoded = await decodeAudio(audio);
  const inside = segmentsWithin(segments, durationSeconds(decoded) * 1000);
  const seconds = inside.reduce((sum, segment) => sum + segment.end - segment.start, 0) / 1000;
  if (seconds < SHORTEST_VOICE_SAMPLE_SECONDS) throw new Error(tooLittleSpeechText(seconds));
  const pieces = inside.map((segment) =>
    sliceAudio(decoded, segment.start / 1000, segment.end / 1000),
  );
  return encodeWav(concatenate(pieces));
}
