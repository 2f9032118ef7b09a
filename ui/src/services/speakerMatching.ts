// Turning the voiceprint service's identification answer into names for the transcript's
// speaker labels: time overlap per label, confidence tiers, and renaming sure speakers' headings.
import type { SpeakerMatch } from "../library/speakerDirectory";
import { renameHeading } from "./transcriptHeadings";

export type ConfidenceTier = SpeakerMatch["tier"];

/** A stretch of the audio that the service gave to one of its own speakers; seconds. */
export interface IdentificationSegment {
  diarizationSpeaker: string;
  start: number;
  end: number;
}

export interface VoiceprintResult {
  speaker: string;
  /** The label of the matched reference voiceprint, or empty. */
  match?: string | null;
  /** Percentages keyed by reference label. */
  confidence?: unknown;
}

export interface IdentificationAnswer {
  identification?: IdentificationSegment[];
  voiceprints?: VoiceprintResult[];
  [field: string]: unknown;
}

/** A transcript turn's label and its time in milliseconds. */
export interface TimedUtterance {
  speaker: string;
  start?: number;
  end?: number;
}

export const HIGH_CONFIDENCE_ABOVE = 70;
export const MID_CONFIDENCE_FROM = 40;

export function confidenceTier(confidence: number | null | undefined): ConfidenceTier {
  if (typeof confidence !== "number" || !Number.isFinite(confidence)) return "low";
  if (confidence > HIGH_CONFIDENCE_ABOVE) return "high";
  if (confidence >= MID_CONFIDENCE_FROM) return "mid";
  return "low";
}

interface Identity {
  name: string | null;
  confidence: number;
}

function identitiesByDiarizationSpeaker(results: unknown): Map<string, Identity> {
  const table = new Map<string, Identity>();
  for (const result of Array.isArray(results) ? (results as VoiceprintResult[]) : []) {
    const name = typeof result?.match === "string" && result.match !== "" ? result.match : null;
    const scores = result?.confidence;
    let confidence = 0;
    if (name !== null && typeof scores === "object" && scores !== null && name in scores) {
      const value = (scores as Record<string, unknown>)[name];
      if (typeof value === "number" && Number.isFinite(value)) confidence = value;
    }
    table.set(String(result?.speaker), { name, confidence });
  }
  return table;
}

/** Milliseconds each diarization speaker shares with each transcript label, in first-seen order. */
function overlapTotals(utterances: TimedUtterance[], segments: unknown) {
  const list = Array.isArray(segments) ? (segments as IdentificationSegment[]) : [];
  const totals = new Map<string, Map<string, number>>();
  for (const utterance of utterances) {
    let byLabel = totals.get(utterance.speaker);
    if (!byLabel) totals.set(utterance.speaker, (byLabel = new Map()));
    for (const segment of list) {
      const overlap =
        Math.min(Number(utterance.end), segment.end * 1000) -
        Math.max(Number(utterance.start), segment.start * 1000);
      if (overlap > 0) {
        const speaker = segment.diarizationSpeaker;
        byLabel.set(speaker, (byLabel.get(speaker) ?? 0) + overlap);
      }
    }
  }
  return totals;
}

export function matchSpeakers(
  utterances: TimedUtterance[],
  segments: IdentificationSegment[] | undefined,
  results: VoiceprintResult[] | undefined,
): SpeakerMatch[] {
  const identities = identitiesByDiarizationSpeaker(results);
  const matches: SpeakerMatch[] = [];
  for (const [label, byDiarization] of overlapTotals(utterances, segments)) {
    let best: string | null = null;
    let bestTotal = 0;
    for (const [speaker, total] of byDiarization) {
      if (best === null || total > bestTotal) [best, bestTotal] = [speaker, total];
    }
    const identity = best === null ? undefined : identities.get(best);
    const name = identity?.name ?? null;
    const confidence = name === null ? 0 : Math.round(identity!.confidence);
    matches.push({
      label,
      name,
      confidence,
      tier: name === null ? "low" : confidenceTier(confidence),
    });
  }
  return matches;
}

/**
 * Writes the names of the sure matches into the text: every line that begins with an optional
 * "[time]" and "Speaker <label>:" keeps the time and gets the name in place of "Speaker <label>".
 */
export function applyHighConfidenceNames(text: string, matches: SpeakerMatch[]): string {
  let result = text;
  for (const match of matches) {
    if (match.tier !== "high" || !match.name) continue;
    result = renameHeading(result, `Speaker ${match.label}`, match.name);
  }
  return result;
}
