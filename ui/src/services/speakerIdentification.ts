// Identification of the speakers of one stored transcript: the recording's audio is sent with
// every known voiceprint, the answer is matched to the transcript's labels, and the names of
// sure matches are written into the text. A failure never fails the caller: it is reported in
// the result, with the text unchanged.
import type { Logger, RecordingSpeakerMeta, SpeakerDirectory } from "../library";
import {
  applyHighConfidenceNames,
  matchSpeakers,
  type IdentificationAnswer,
  type TimedUtterance,
} from "./speakerMatching";
import type { ReferenceVoiceprint } from "./voiceprintClient";

export interface IdentificationInput {
  audio: Blob;
  text: string;
  transcriptId: string | null;
  utterances: TimedUtterance[];
}

export interface IdentificationServices {
  loadSpeakerDirectory(): Promise<SpeakerDirectory>;
  /** The voiceprint service's identification, its server already chosen. */
  identifySpeakers(audio: Blob, references: ReferenceVoiceprint[]): Promise<IdentificationAnswer>;
  log?: Logger;
  now?: () => Date;
}

export interface IdentificationOutcome {
  text: string;
  meta: RecordingSpeakerMeta;
  /** The failure's message when the service could not identify; the text is then unchanged. */
  error?: string;
}

/**
 * Every known voiceprint, the most recently made first: the service compares a recording with
 * at most 50, and the server keeps the first 50 it is sent.
 */
async function referenceVoiceprints(services: IdentificationServices, log: Logger) {
  try {
    const directory = await services.loadSpeakerDirectory();
    return directory.speakers
      .filter((speaker) => typeof speaker.voiceprint === "string" && speaker.voiceprint !== "")
      .sort((a, b) => (b.voiceprintCreatedAt ?? "").localeCompare(a.voiceprintCreatedAt ?? ""))
      .map((speaker): ReferenceVoiceprint => ({
        label: speaker.name,
        voiceprint: speaker.voiceprint as string,
      }));
  } catch (error) {
    log.error("Error loading voiceprints:", error);
    return [];
  }
}

export async function identifyTranscriptSpeakers(
  input: IdentificationInput,
  services: IdentificationServices,
): Promise<IdentificationOutcome> {
  const log = services.log ?? console;
  const updatedAt = (services.now?.() ?? new Date()).toISOString();
  const meta = (
    status: RecordingSpeakerMeta["identification"]["status"],
    matches: RecordingSpeakerMeta["identification"]["matches"] = [],
  ): RecordingSpeakerMeta => ({
    version: 1,
    transcriptId: input.transcriptId,
    identification: { status, matches },
    updatedAt,
  });

  const references = await referenceVoiceprints(services, log);
  if (references.length === 0) return { text: input.text, meta: meta("skipped") };
  try {
    const answer = await services.identifySpeakers(input.audio, references);
    const matches = matchSpeakers(input.utterances, answer.identification, answer.voiceprints);
    return {
      text: applyHighConfidenceNames(input.text, matches),
      meta: meta("done", matches),
    };
  } catch (error) {
    log.error("Voice identification failed:", error);
    const message = error instanceof Error ? error.message : String(error);
    return { text: input.text, meta: meta("error"), error: message };
  }
}
