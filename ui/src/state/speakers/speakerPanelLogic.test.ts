import { describe, expect, it } from "vitest";
import type { Speaker, SpeakerMatch } from "../../library";
import {
  chooseNewName,
  editNewSpeaker,
  hintFor,
  mapSpeaker,
  noChoices,
  speakerPanelSave,
} from "./speakerPanelLogic";

const known = [{ name: "Анна" }, { name: "Борис" }] as Speaker[];

describe("speaker panel choices", () => {
  it("maps, unmaps with the heading's own name and adds unknown names as new people once", () => {
    let choices = chooseNewName(noChoices(), "Speaker A", "анна", known);
    expect(choices).toEqual({ mapping: { "Speaker A": "анна" }, newSpeakers: [] });
    choices = chooseNewName(choices, "Speaker A", "Вера", known);
    choices = chooseNewName(choices, "Speaker B", "вера", known);
    choices = editNewSpeaker(choices, "Вера", { role: "Юрист", company: "Acme, Inc." });
    expect(choices).toEqual({
      mapping: { "Speaker A": "Вера", "Speaker B": "вера" },
      newSpeakers: [{ name: "Вера", role: "Юрист", company: "Acme, Inc." }],
    });
    expect(mapSpeaker(choices, "Speaker B", "Speaker B").mapping).toEqual({ "Speaker A": "Вера" });
  });

  it("saves the renamed text with the new people that a card still names", () => {
    let choices = chooseNewName(noChoices(), "Speaker A", "Вира", known);
    choices = chooseNewName(choices, "Speaker A", "Вера", known);
    choices = mapSpeaker(choices, "[PM] Д-р: Ким", "Борис");
    const text = "[00:01] Speaker A:\nДа.\n[00:04] [PM] Д-р: Ким:\nНет. Speaker A: цитата";
    expect(speakerPanelSave(text, choices)).toEqual({
      text: "[00:01] Вера:\nДа.\n[00:04] Борис:\nНет. Speaker A: цитата",
      newSpeakers: [{ name: "Вера", role: "", company: "" }],
      mapping: { "Speaker A": "Вера", "[PM] Д-р: Ким": "Борис" },
    });
  });

  const suggestions: SpeakerMatch[] = [
    { label: "A", name: "Анна", confidence: 55, tier: "mid" },
    { label: "B", name: "Борис", confidence: 91, tier: "high" },
    { label: "C", name: null, confidence: 0, tier: "low" },
    { label: "D", name: "Дина", confidence: 30, tier: "low" },
  ];
  it.each([
    ["Speaker A", "Speaker A", "Анна (55%)"],
    ["[PM] Speaker A", "Speaker A", "Анна (55%)"],
    ["Speaker A", "Вера", "Анна (55%)"],
    ["Speaker A", "Анна", null],
    ["Speaker B", "Speaker B", null],
    ["Speaker C", "Speaker C", null],
    ["Speaker D", "Speaker D", null],
    ["Анна", "Анна", null],
  ])("%s shown as %s gets the hint %s", (heading, current, hint) => {
    const match = hintFor(heading, current, suggestions);
    expect(match && `${match.name} (${match.confidence}%)`).toBe(hint);
  });
});
