// The voice sample of one speaker that a voiceprint is made from: up to 30 s of that speaker's
// turns, cut out of the recording and joined into one WAV clip.
import { decodeAudio, sliceAudio } from "../audio/audioConversion";
import type { SampledAudio } from "../audio/sampledAudio";
import type { TimedUtterance } from "./speakerMatching";
import { encodeWav } from "../audio/wavEncoding";

export const LONGEST_VOICE_SAMPLE_SECONDS = 30;
export const SHORTEST_VOICE_SAMPLE_SECONDS = 5;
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

export async function buildVoiceClip(audio: Blob, segments: SampleSegment[]): Promise<Blob> {
  if (segments.length === 0) throw new Error(NO_BUFFERS_TO_CONCATENATE);
  const decoded = await decodeAudio(audio);
  const pieces = segments.map((segment) =>
    sliceAudio(decoded, segment.start / 1000, segment.end / 1000),
  );
  return encodeWav(concatenate(pieces));
}
