// What naming a recording's speakers changes in the speaker directory: new people are added, and
// each person named in place of a service label ("Speaker A") who has no voiceprint yet gets this
// recording as an enrollment candidate when the label has enough speech for a voice sample.
import {
  addSpeakers,
  recordEnrollmentCandidate,
  type NewSpeaker,
  type SpeakerDirectory,
} from "../library/speakerDirectory";
import type { TimedUtterance } from "./speakerMatching";
import { serviceLabelOf } from "./transcriptHeadings";
import { selectVoiceSample } from "./voiceSample";

export interface SpeakerNaming {
  recordingId: string;
  newSpeakers: NewSpeaker[];
  /** Heading name in the transcript → the name chosen for it. */
  mapping: Record<string, string>;
  /** The recording's turns as they were before the names were written. */
  timeline: TimedUtterance[];
}

/** The directory with the naming applied, or null when nothing changes. */
export function applySpeakerNaming(
  directory: SpeakerDirectory,
  naming: SpeakerNaming,
): SpeakerDirectory | null {
  let changed = addSpeakers(directory, naming.newSpeakers) ?? directory;
  for (const [heading, chosen] of Object.entries(naming.mapping)) {
    const label = serviceLabelOf(heading);
    if (label === null) continue;
    const person = changed.speakers.find(
      (speaker) => speaker.name.toLowerCase() === chosen.toLowerCase(),
    );
    if (!person || person.voiceprint) continue;
    const sample = selectVoiceSample(naming.timeline, label);
    if (sample === null) continue;
    changed =
      recordEnrollmentCandidate(changed, person.name, {
        recordingId: naming.recordingId,
        speakerLabel: label,
        clipDuration: sample.totalSeconds,
      }) ?? changed;
  }
  return changed === directory ? null : changed;
}
