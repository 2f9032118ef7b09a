// When a person gets a voiceprint: one enrollment candidate per recording in which the person
// was named, and a voiceprint once two different recordings have named them.
import type { EnrollmentCandidate, Speaker } from "../library/speakerDirectory";

export const RECORDINGS_BEFORE_VOICEPRINT = 2;

/** A new list in which the candidate replaces the entry of its recording, or is appended. */
export function upsertEnrollmentCandidate(
  candidates: EnrollmentCandidate[] | unknown,
  candidate: EnrollmentCandidate,
): EnrollmentCandidate[] {
  const list = Array.isArray(candidates) ? (candidates as EnrollmentCandidate[]) : [];
  const index = list.findIndex((entry) => entry?.recordingId === candidate.recordingId);
  if (index < 0) return [...list, candidate];
  return list.map((entry, i) => (i === index ? candidate : entry));
}

export function isReadyForVoiceprint(speaker: Speaker | null | undefined): boolean {
  if (!speaker || speaker.voiceprint) return false;
  const recordings = new Set((speaker.enrollmentCandidates ?? []).map((c) => c.recordingId));
  return recordings.size >= RECORDINGS_BEFORE_VOICEPRINT;
}
