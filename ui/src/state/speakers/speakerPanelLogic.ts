// The speaker panel's rules: which name each transcript speaker gets, the people added on the
// way, the hint of a middling voice match, and what a save hands on.
import type { NewSpeaker, Speaker, SpeakerMatch } from "../../library";
import { renameHeadings, serviceLabelOf } from "../../services/transcriptHeadings";

/** Transcript heading name → chosen name; only names that differ from the heading. */
export type SpeakerMapping = Record<string, string>;

export interface SpeakerPanelChoices {
  mapping: SpeakerMapping;
  newSpeakers: Required<NewSpeaker>[];
}

export interface SpeakerPanelSave {
  text: string;
  newSpeakers: Required<NewSpeaker>[];
  mapping: SpeakerMapping;
}

export const noChoices = (): SpeakerPanelChoices => ({ mapping: {}, newSpeakers: [] });

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** The speaker gets `name`; its own heading name undoes the mapping. */
export function mapSpeaker(
  choices: SpeakerPanelChoices,
  heading: string,
  name: string,
): SpeakerPanelChoices {
  const mapping = { ...choices.mapping };
  if (name === heading) delete mapping[heading];
  else mapping[heading] = name;
  return { ...choices, mapping };
}

/** A typed name: the speaker gets it, and it becomes a new person unless it is known already. */
export function chooseNewName(
  choices: SpeakerPanelChoices,
  heading: string,
  name: string,
  knownSpeakers: Speaker[],
): SpeakerPanelChoices {
  const mapped = mapSpeaker(choices, heading, name);
  const known =
    knownSpeakers.some((speaker) => sameName(speaker.name, name)) ||
    choices.newSpeakers.some((speaker) => sameName(speaker.name, name));
  if (known) return mapped;
  return { ...mapped, newSpeakers: [...mapped.newSpeakers, { name, role: "", company: "" }] };
}

/** The new person of that name with its role or company changed. */
export function editNewSpeaker(
  choices: SpeakerPanelChoices,
  name: string,
  change: Partial<Pick<NewSpeaker, "role" | "company">>,
): SpeakerPanelChoices {
  return {
    ...choices,
    newSpeakers: choices.newSpeakers.map((speaker) =>
      speaker.name === name ? { ...speaker, ...change } : speaker,
    ),
  };
}

/** The middling match offered for a "Speaker X" heading, unless the card already shows it. */
export function hintFor(
  heading: string,
  currentName: string,
  suggestions: SpeakerMatch[],
): (SpeakerMatch & { name: string }) | null {
  const label = serviceLabelOf(heading);
  if (label === null) return null;
  const match = suggestions.find((s) => s.label === label && s.tier === "mid" && s.name);
  if (!match?.name || match.name === currentName) return null;
  return { ...match, name: match.name };
}

/**
 * The renamed text with the mapping and the new people that a card still names (a name typed
 * and then replaced by another is not added).
 */
export function speakerPanelSave(text: string, choices: SpeakerPanelChoices): SpeakerPanelSave {
  const chosen = new Set(Object.values(choices.mapping));
  return {
    text: renameHeadings(text, choices.mapping),
    newSpeakers: choices.newSpeakers.filter((speaker) => chosen.has(speaker.name)),
    mapping: choices.mapping,
  };
}
