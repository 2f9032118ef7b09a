// When a person gets a voiceprint: one enrollment candidate per recording in which the person
// was named (the directory's upsertEnrollmentCandidate), and a voiceprint once two different
// recordings have named them.
import type { Speaker } from "../library/speakerDirectory";

export { upsertEnrollmentCandidate } from "../library/speakerDirectory";

export const RECORDINGS_BEFORE_VOICEPRINT = 2;

export function isReadyForVoiceprint(speaker: Speaker | null | undefined): boolean {
  if (!speaker || speaker.voiceprint) return false;
  const recordings = new Set((speaker.enrollmentCandidates ?? []).map((c) => c.recordingId));
  return recordings.size >= RECORDINGS_BEFORE_VOICEPRINT;
}
