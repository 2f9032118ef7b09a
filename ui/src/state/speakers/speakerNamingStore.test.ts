// Naming a recording's speakers over a real library in a temporary folder and the local fake of
// the voiceprint service over real HTTP. Clips are cut by the page's audio engine in the window
// (exercised in the desktop tests); here a stand-in records which stretches were asked for.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  digestVoiceprint,
  startFakeVoiceprintService,
  type FakeVoiceprintService,
} from "../../../test-support/fakeVoiceprintService";
import type { RecordingEntry } from "../../library";
import { openLibraryWorld, type LibraryWorld } from "../../../test-support/library/libraryWorld";
import type { SampleSegment } from "../../services/voiceSample";
import { createVoiceprint } from "../../services/voiceprintClient";
import type { Toast } from "../notices";
import { createSpeakerNaming, type SpeakerNaming } from "./speakerNamingStore";
import { speakerPanelSave, type SpeakerPanelChoices } from "./speakerPanelLogic";

const TRANSCRIPT = [
  "[00:00] Speaker A:",
  "Добрый день, начнём созвон.",
  "",
  "[00:07] Speaker B:",
  "Да, я вас хорошо слышу.",
  "",
  "[00:12] Speaker A:",
  "Тогда по повестке.",
].join("\n");

let world: LibraryWorld;
let voiceprints: FakeVoiceprintService;
let toasts: Toast[];
let clips: { audio: string; segments: SampleSegment[] }[];
let duringClip: (segments: SampleSegment[]) => Promise<void>;
let naming: SpeakerNaming;

beforeEach(async () => {
  world = await openLibraryWorld();
  voiceprints = await startFakeVoiceprintService();
  toasts = [];
  clips = [];
  duringClip = async () => {};
  naming = createSpeakerNaming({
    library: () => world.library,
    createVoiceprint: (clip) => createVoiceprint(clip, { baseUrl: voiceprints.url }),
    async buildVoiceClip(audio, segments) {
      clips.push({ audio: await audio.text(), segments });
      await duringClip(segments);
      return new Blob([`clip of ${JSON.stringify(segments)}`], { type: "audio/wav" });
    },
    notify: (toast) => toasts.push(toast),
    log: world.logs,
  });
});
afterEach(async () => {
  await voiceprints.close();
  await world.close();
});

async function recording(id: string, text = TRANSCRIPT): Promise<RecordingEntry> {
  world.write(`${id}/audio.m4a`, `audio of ${id}`);
  world.write(`${id}/${id}.txt`, text);
  const { entries } = await world.library.recordings.readRecordingsList();
  return entries.find((entry) => entry.id === id)!;
}

const choices = (mapping: Record<string, string>, ...names: string[]): SpeakerPanelChoices => ({
  mapping,
  newSpeakers: names.map((name) => ({ name, role: "", company: "" })),
});

async function name(entry: RecordingEntry, chosen: SpeakerPanelChoices, text = TRANSCRIPT) {
  const saved = await naming.saveSpeakerNames(entry, speakerPanelSave(text, chosen));
  await saved?.enrollment;
  return saved;
}

const directory = () => JSON.parse(world.read("speakers.json"));
const titles = () => toasts.map((toast) => toast.title);

describe("saving speaker names", () => {
  it("names a person in two recordings and makes the voiceprint from the second one's turns", async () => {
    const first = await recording("Созвон 1");
    const newAnna = choices({ "Speaker A": "Анна" }, "Анна");
    newAnna.newSpeakers[0]!.role = "Аналитик";
    const saved = await name(first, newAnna);

    expect(saved?.text).toBe(TRANSCRIPT.replaceAll("Speaker A:", "Анна:"));
    expect(world.read("Созвон 1/Созвон 1.txt")).toBe(saved?.text);
    expect(world.read("speakers.json")).toBe(
      JSON.stringify(
        {
          speakers: [
            {
              name: "Анна",
              role: "Аналитик",
              company: "",
              voiceprint: null,
              enrollmentCandidates: [
                // 0–7 s and the last turn's 30 s, cut at the 30 s of a voice sample.
                { recordingId: "Созвон 1", speakerLabel: "A", clipDuration: 30 },
              ],
              appearances: 0,
            },
          ],
        },
        null,
        2,
      ),
    );
    expect(titles()).toEqual(["Спикеры обновлены"]);
    expect(voiceprints.requests).toEqual([]);
    expect(naming.store.getState()).toMatchObject({ savingSpeakers: false });
    expect(naming.store.getState().knownSpeakers.map((s) => s.name)).toEqual(["Анна"]);

    // Named again in another recording, under another label; meanwhile a colleague adds Вера.
    const labelC = TRANSCRIPT.replaceAll("Speaker A", "Speaker C");
    const second = await recording("Созвон 2", labelC);
    duringClip = async () => void (await world.library.speakers.addSpeakers([{ name: "Вера" }]));
    await name(second, choices({ "Speaker C": "анна" }), labelC);

    expect(clips).toEqual([
      {
        audio: "audio of Созвон 2",
        segments: [
          { start: 0, end: 7000 },
          { start: 12_000, end: 35_000 },
        ],
      },
    ]);
    const sentClip = voiceprints.requests[0]!;
    expect(sentClip.operation).toBe("voiceprint");
    const anna = directory().speakers[0];
    expect(anna.voiceprint).toBe(digestVoiceprint(sentClip.audio.bytes));
    expect(Date.parse(anna.voiceprintCreatedAt)).not.toBeNaN();
    expect(anna.enrollmentCandidates).toEqual([
      { recordingId: "Созвон 1", speakerLabel: "A", clipDuration: 30 },
      { recordingId: "Созвон 2", speakerLabel: "C", clipDuration: 30 },
    ]);
    expect(directory().speakers.map((s: { name: string }) => s.name)).toEqual(["Анна", "Вера"]);
    expect(titles()).toEqual([
      "Спикеры обновлены",
      "Спикеры обновлены",
      "Голос «Анна» добавлен в базу",
    ]);
    expect(naming.store.getState().knownSpeakers.map((s) => s.voiceprint)).toEqual([
      anna.voiceprint,
      null,
    ]);
  });

  it("goes on with the next person when one voiceprint fails, and shows why it failed", async () => {
    const both = () => choices({ "Speaker A": "Анна", "Speaker B": "Борис" }, "Анна", "Борис");
    await name(await recording("Созвон 1"), both());
    duringClip = async (segments) => {
      if (segments[0]?.start === 0) throw new Error("EncodingError: Unable to decode audio data");
    };
    await name(await recording("Созвон 2"), both());

    expect(world.logs.lines).toContainEqual(
      "Voiceprint creation failed for Анна EncodingError: Unable to decode audio data",
    );
    expect(toasts.slice(2)).toEqual([
      {
        title: "Голос «Анна» не добавлен в базу",
        description: "EncodingError: Unable to decode audio data",
        status: "warning",
        duration: 6000,
      },
      expect.objectContaining({ title: "Голос «Борис» добавлен в базу" }),
    ]);
    expect(directory().speakers.map((s: { voiceprint: string | null }) => !!s.voiceprint)).toEqual([
      false,
      true,
    ]);
  });

  it("leaves the people of a transcript without service labels out of enrollment", async () => {
    const named = TRANSCRIPT.replaceAll("Speaker A", "Анна").replaceAll("Speaker B", "Борис");
    await name(
      await recording("Созвон 1", named),
      choices({ Анна: "Анна Петрова" }, "Анна Петрова"),
      named,
    );
    expect(world.read("Созвон 1/Созвон 1.txt")).toBe(named.replaceAll("Анна:", "Анна Петрова:"));
    expect(directory().speakers).toEqual([
      expect.objectContaining({ name: "Анна Петрова", enrollmentCandidates: [] }),
    ]);
  });

  it("keeps an unreadable speakers.json byte for byte and the transcript unchanged", async () => {
    const entry = await recording("Созвон 1");
    const damaged = '{"speakers": [{"name": "Анна", "voiceprint": "vp-a';
    world.write("speakers.json", damaged);
    expect(await name(entry, choices({ "Speaker A": "Борис" }, "Борис"))).toBeNull();

    expect(world.read("speakers.json")).toBe(damaged);
    expect(world.read("Созвон 1/Созвон 1.txt")).toBe(TRANSCRIPT);
    expect(toasts).toEqual([
      expect.objectContaining({ title: "Ошибка сохранения", status: "error", duration: 5000 }),
    ]);
    expect(toasts[0]?.description).toMatch(/speakers.json at .* cannot be read/);
    expect(naming.store.getState().savingSpeakers).toBe(false);
  });
});

describe("speakers of an opened transcript, people and companies", () => {
  it("loads the people and the suggestions of the recording; a damaged meta gives none", async () => {
    await world.library.speakers.addCompany("Ёлки  Палки 2");
    await world.library.speakers.addSpeakers([{ name: "Анна", company: "Ёлки  Палки 2" }]);
    world.mkdir("Созвон 1");
    const matches = [{ label: "A", name: "Анна", confidence: 55, tier: "mid" as const }];
    await world.library.speakers.saveRecordingSpeakerMeta("Созвон 1", {
      version: 1,
      transcriptId: "t1",
      identification: { status: "done", matches },
      updatedAt: "2026-05-26T10:00:00.000Z",
    });
    world.write("Созвон 2/speakers.meta.json", "{ not json");

    await naming.openTranscript("Созвон 1");
    expect(naming.store.getState()).toMatchObject({
      recordingId: "Созвон 1",
      suggestions: matches,
      companies: [{ id: "ёлки-палки-2", name: "Ёлки  Палки 2" }],
    });
    await naming.openTranscript("Созвон 2");
    expect(naming.store.getState().suggestions).toEqual([]);
    expect(naming.store.getState().knownSpeakers.map((s) => s.name)).toEqual(["Анна"]);
  });

  it("says so when the speaker list of an opened transcript cannot be read", async () => {
    await recording("Созвон 1");
    world.write("speakers.json", '{"speakers": [{"name": 42}]}');
    await naming.openTranscript("Созвон 1");
    expect(toasts).toMatchObject([
      {
        title: "Ошибка загрузки спикеров",
        description: expect.stringMatching(
          /^Список спикеров не прочитан .*это не список спикеров$/,
        ),
      },
    ]);
    expect(world.read("speakers.json")).toBe('{"speakers": [{"name": 42}]}');
  });

  it("adds a company once, edits a person, and reports failures", async () => {
    await naming.addCompany("  Acme, Inc. ");
    await naming.addCompany("ACME, INC.");
    expect(directory().companies).toEqual([{ id: "acme-inc", name: "Acme, Inc." }]);

    await world.library.speakers.addSpeakers([{ name: "Анна" }]);
    await naming.editSpeaker({ name: "Анна", role: "CTO", company: "Acme, Inc." });
    await naming.editSpeaker({ name: "Никто", role: "x", company: "" });
    expect(directory().speakers[0]).toMatchObject({ role: "CTO", company: "Acme, Inc." });
    expect(naming.store.getState().knownSpeakers[0]).toMatchObject({ role: "CTO" });

    world.write("speakers.json", "not json");
    await naming.addCompany("Ромашка");
    await naming.editSpeaker({ name: "Анна", role: "CEO", company: "" });
    expect(world.read("speakers.json")).toBe("not json");
    expect(toasts.map(({ title, status, duration }) => [title, status, duration])).toEqual([
      ['Компания "Acme, Inc." добавлена', "success", 2000],
      ["Анна обновлён", "success", 2000],
      ["Ошибка", "error", 3000],
      ["Ошибка сохранения", "error", 3000],
    ]);
  });
});
