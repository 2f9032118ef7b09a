// The speaker directory (speakers.json) and the changes made to it. Each change takes the
// directory as just read and returns the directory to write, or null when nothing changes.

export interface EnrollmentCandidate {
  recordingId: string;
  speakerLabel: string;
  clipDuration: number;
}

export interface Speaker {
  name: string;
  role: string;
  company: string;
  voiceprint: string | null;
  voiceprintCreatedAt?: string;
  enrollmentCandidates: EnrollmentCandidate[];
  appearances: number;
}

export interface Company {
  id: string;
  name: string;
}

export interface SpeakerDirectory {
  speakers: Speaker[];
  companies?: Company[];
}

export interface SpeakerMatch {
  label: string;
  name: string | null;
  confidence: number;
  tier: "high" | "mid" | "low";
}

export interface RecordingSpeakerMeta {
  version: 1;
  transcriptId: string | null;
  identification: { status: "skipped" | "done" | "error"; matches: SpeakerMatch[] };
  updatedAt: string;
}

export interface NewSpeaker {
  name: string;
  role?: string;
  company?: string;
}

export const emptySpeakerDirectory = (): SpeakerDirectory => ({ speakers: [] });

/** True when the value has the shape that the changes below can work on. */
export function isSpeakerDirectory(value: unknown): value is SpeakerDirectory {
  if (!isRecord(value)) return false;
  const { speakers, companies } = value;
  return (
    Array.isArray(speakers) &&
    speakers.every(isStoredSpeaker) &&
    (companies === undefined || (Array.isArray(companies) && companies.every(isStoredCompany)))
  );
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const isOptional = (value: unknown, type: "string" | "number") =>
  value === undefined || typeof value === type;

/** A speaker as files written by earlier versions hold it: the name, and other fields when set. */
function isStoredSpeaker(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { name, role, company, voiceprint, appearances, enrollmentCandidates } = value;
  return (
    typeof name === "string" &&
    isOptional(role, "string") &&
    isOptional(company, "string") &&
    (voiceprint === null || isOptional(voiceprint, "string")) &&
    isOptional(appearances, "number") &&
    (enrollmentCandidates === undefined || Array.isArray(enrollmentCandidates))
  );
}

function isStoredCompany(value: unknown): boolean {
  return isRecord(value) && typeof value.id === "string" && typeof value.name === "string";
}

function isSpeakerMatch(value: unknown): value is SpeakerMatch {
  if (!isRecord(value)) return false;
  const { label, name, confidence, tier } = value;
  return (
    typeof label === "string" &&
    (name === null || typeof name === "string") &&
    typeof confidence === "number" &&
    (tier === "high" || tier === "mid" || tier === "low")
  );
}

/** True for the stored outcome of a recording's speaker identification. */
export function isRecordingSpeakerMeta(value: unknown): value is RecordingSpeakerMeta {
  if (!isRecord(value)) return false;
  const { version, transcriptId, identification, updatedAt } = value;
  if (version !== 1 || typeof updatedAt !== "string") return false;
  if (transcriptId !== null && typeof transcriptId !== "string") return false;
  if (!isRecord(identification)) return false;
  const { status, matches } = identification;
  return (
    (status === "skipped" || status === "done" || status === "error") &&
    Array.isArray(matches) &&
    matches.every(isSpeakerMatch)
  );
}

/** Lower case, white space runs as one "-", then only a–z, а–я, ё, digits and "-" kept. */
export function companyId(name: string): string {
  return name
    .toLowerCase()
    .replace(/\s+/g, "-")
    .replace(/[^a-zа-яё0-9-]/g, "");
}

export function addSpeakers(
  directory: SpeakerDirectory,
  newSpeakers: NewSpeaker[],
): SpeakerDirectory | null {
  const known = new Set(directory.speakers.map((speaker) => speaker.name.toLowerCase()));
  const added: Speaker[] = [];
  for (const { name, role = "", company = "" } of newSpeakers) {
    if (known.has(name.toLowerCase())) continue;
    known.add(name.toLowerCase());
    added.push({ name, role, company, voiceprint: null, enrollmentCandidates: [], appearances: 0 });
  }
  return added.length === 0 ? null : { ...directory, speakers: [...directory.speakers, ...added] };
}

export function editSpeaker(
  directory: SpeakerDirectory,
  edited: { name: string; role: string; company: string },
): SpeakerDirectory | null {
  const index = directory.speakers.findIndex((speaker) => speaker.name === edited.name);
  if (index < 0) return null;
  return replaceSpeaker(directory, index, (speaker) => ({
    ...speaker,
    role: edited.role,
    company: edited.company,
  }));
}

export function addCompany(directory: SpeakerDirectory, name: string): SpeakerDirectory | null {
  const trimmed = name.trim();
  const companies = directory.companies ?? [];
  if (companies.some((company) => company.name.toLowerCase() === trimmed.toLowerCase())) {
    return null;
  }
  return { ...directory, companies: [...companies, { id: companyId(trimmed), name: trimmed }] };
}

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

/** One candidate per recording: the entry of the same recording is replaced. */
export function recordEnrollmentCandidate(
  directory: SpeakerDirectory,
  speakerName: string,
  candidate: EnrollmentCandidate,
): SpeakerDirectory | null {
  const index = directory.speakers.findIndex((speaker) => speaker.name === speakerName);
  if (index < 0) return null;
  return replaceSpeaker(directory, index, (speaker) => ({
    ...speaker,
    enrollmentCandidates: upsertEnrollmentCandidate(speaker.enrollmentCandidates, candidate),
  }));
}

/** A voiceprint is made once per person: a speaker that has one keeps it. */
export function storeVoiceprint(
  directory: SpeakerDirectory,
  speakerName: string,
  voiceprint: string,
  now: Date = new Date(),
): SpeakerDirectory | null {
  const index = directory.speakers.findIndex((speaker) => speaker.name === speakerName);
  if (index < 0 || directory.speakers[index]?.voiceprint) return null;
  return replaceSpeaker(directory, index, (speaker) => ({
    ...speaker,
    voiceprint,
    voiceprintCreatedAt: now.toISOString(),
  }));
}

function replaceSpeaker(
  directory: SpeakerDirectory,
  index: number,
  change: (speaker: Speaker) => Speaker,
): SpeakerDirectory {
  const speakers = [...directory.speakers];
  speakers[index] = change(speakers[index] as Speaker);
  return { ...directory, speakers };
}
