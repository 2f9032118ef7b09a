import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  companyId,
  DataRootNotConfigured,
  SpeakerDirectoryUnreadable,
  type RecordingSpeakerMeta,
} from "./index";
import {
  failing,
  fullDisk,
  openLibraryWorld,
  type LibraryWorld,
} from "../../test-support/library/libraryWorld";

describe("company ids", () => {
  it.each([
    ["Ёлки  Палки 2", "ёлки-палки-2"],
    ["Acme, Inc.", "acme-inc"],
    ["  ООО «Ромашка»\t", "-ооо-ромашка-"],
    ["Café Noir", "caf-noir"],
  ])("%s → %s", (name, id) => expect(companyId(name)).toBe(id));
});

describe("speaker directory", () => {
  let world: LibraryWorld;
  let sharedFolder: string;
  beforeEach(async () => {
    world = await openLibraryWorld();
    sharedFolder = nodePath.join(
      world.home,
      "Library/CloudStorage/GoogleDrive-team@example.com/Shared drives/Kelmor audio records",
    );
  });
  afterEach(() => world.close());

  const speakersFile = () => JSON.parse(world.read("speakers.json"));

  it("starts empty and the first change creates speakers.json in the data folder", async () => {
    expect(await world.library.speakers.findSharedSpeakersPath()).toBeNull();
    expect(await world.library.speakers.loadSpeakerDirectory()).toEqual({ speakers: [] });
    await world.library.speakers.addSpeakers([{ name: "Анна", role: "PM" }, { name: "Борис" }]);
    expect(world.read("speakers.json")).toBe(
      JSON.stringify(
        {
          speakers: [
            {
              name: "Анна",
              role: "PM",
              company: "",
              voiceprint: null,
              enrollmentCandidates: [],
              appearances: 0,
            },
            {
              name: "Борис",
              role: "",
              company: "",
              voiceprint: null,
              enrollmentCandidates: [],
              appearances: 0,
            },
          ],
        },
        null,
        2,
      ),
    );
    expect(world.names()).toEqual(["speakers.json"]);
  });

  it("passes on a missing data folder setting instead of reading an empty directory", async () => {
    await world.library.settings.setDataRoot(world.dataRoot);
    const configFolder = await world.under.platform.path.appConfigDir();
    nodeFs.rmSync(nodePath.join(configFolder, "config.json"));
    await expect(world.library.speakers.loadSpeakerDirectory()).rejects.toThrow(
      DataRootNotConfigured,
    );
    await expect(world.library.speakers.addSpeakers([{ name: "Анна" }])).rejects.toThrow(
      DataRootNotConfigured,
    );
  });

  it("adds a name that differs only in letter case once, and keeps the existing speaker", async () => {
    await world.library.speakers.addSpeakers([{ name: "Анна", role: "PM" }]);
    await world.library.speakers.addSpeakers([{ name: "АННА", role: "CEO" }, { name: "анна" }]);
    expect(speakersFile().speakers).toMatchObject([{ name: "Анна", role: "PM" }]);
  });

  it("edits role and company of the exact name only, keeping the other fields", async () => {
    world.write(
      "speakers.json",
      JSON.stringify({
        speakers: [
          { name: "Анна", role: "", company: "", voiceprint: "vp", appearances: 3, extra: 1 },
        ],
      }),
    );
    await world.library.speakers.editSpeaker({ name: "Анна", role: "CTO", company: "Acme" });
    expect(speakersFile().speakers).toEqual([
      { name: "Анна", role: "CTO", company: "Acme", voiceprint: "vp", appearances: 3, extra: 1 },
    ]);
    const before = world.read("speakers.json");
    await world.library.speakers.editSpeaker({ name: "анна", role: "x", company: "y" });
    expect(world.read("speakers.json")).toBe(before);
  });

  it("adds companies with derived ids, ignoring a name that exists in other letter case", async () => {
    await world.library.speakers.addCompany("  Ёлки  Палки 2 ");
    await world.library.speakers.addCompany("Acme, Inc.");
    const before = world.read("speakers.json");
    await world.library.speakers.addCompany("ACME, INC.");
    expect(world.read("speakers.json")).toBe(before);
    expect(speakersFile()).toEqual({
      speakers: [],
      companies: [
        { id: "ёлки-палки-2", name: "Ёлки  Палки 2" },
        { id: "acme-inc", name: "Acme, Inc." },
      ],
    });
  });

  it("keeps one enrollment candidate per recording and stores a voiceprint once", async () => {
    await world.library.speakers.addSpeakers([{ name: "Анна" }]);
    await world.library.speakers.recordEnrollmentCandidate("Анна", {
      recordingId: "R1",
      speakerLabel: "A",
      clipDuration: 12,
    });
    await world.library.speakers.recordEnrollmentCandidate("Анна", {
      recordingId: "R2",
      speakerLabel: "B",
      clipDuration: 30,
    });
    await world.library.speakers.recordEnrollmentCandidate("Анна", {
      recordingId: "R1",
      speakerLabel: "C",
      clipDuration: 7,
    });
    await world.library.speakers.storeVoiceprint("Анна", "first");
    await world.library.speakers.storeVoiceprint("Анна", "second");
    const [anna] = speakersFile().speakers;
    expect(anna.enrollmentCandidates).toEqual([
      { recordingId: "R1", speakerLabel: "C", clipDuration: 7 },
      { recordingId: "R2", speakerLabel: "B", clipDuration: 30 },
    ]);
    expect(anna.voiceprint).toBe("first");
    expect(Object.keys(anna)).toEqual([
      "name",
      "role",
      "company",
      "voiceprint",
      "enrollmentCandidates",
      "appearances",
      "voiceprintCreatedAt",
    ]);
    expect(Date.parse(anna.voiceprintCreatedAt)).not.toBeNaN();
  });

  it("reads and writes the shared drive's file when it is synced, whatever the data folder", async () => {
    nodeFs.mkdirSync(nodePath.join(world.home, "Library/CloudStorage/GoogleDrive-me@example.com"), {
      recursive: true,
    });
    nodeFs.mkdirSync(sharedFolder, { recursive: true });
    world.write("speakers.json", JSON.stringify({ speakers: [{ name: "Локальный" }] }));
    const shared = nodePath.join(sharedFolder, "speakers.json");
    expect(await world.library.speakers.findSharedSpeakersPath()).toBe(shared);
    expect(await world.library.speakers.loadSpeakerDirectory()).toEqual({ speakers: [] });

    await world.library.speakers.addSpeakers([{ name: "Общий" }]);
    expect(JSON.parse(nodeFs.readFileSync(shared, "utf8")).speakers).toMatchObject([
      { name: "Общий" },
    ]);
    expect(speakersFile().speakers).toEqual([{ name: "Локальный" }]);
    expect(nodeFs.readdirSync(sharedFolder)).toEqual(["speakers.json"]);
  });

  it("falls back to the data folder with a warning when the cloud folder cannot be read", async () => {
    nodeFs.mkdirSync(sharedFolder, { recursive: true });
    const library = world.libraryWith(
      failing("readDir", (path) => path.endsWith("CloudStorage"), "denied"),
    );
    expect(await library.speakers.findSharedSpeakersPath()).toBeNull();
    expect(world.logs.lines).toEqual([
      "findSharedSpeakersPath failed, falling back to local: denied",
    ]);
  });

  it.each([
    ["text that is not JSON", '{"speakers": [{"name": "Анна", "voiceprint": "vp"}'],
    ["a list", "[]"],
    ["speakers that are not a list", '{"speakers": null}'],
    ["a number where a name belongs", '{"speakers": [{"name": 5, "role": ""}]}'],
  ])("keeps an unparsable speakers.json (%s): reads empty, changes fail", async (_, text) => {
    world.write("speakers.json", text);
    expect(await world.library.speakers.loadSpeakerDirectory()).toEqual({ speakers: [] });
    expect(world.logs.lines[0]).toMatch(/^Error reading speakers.json:/);
    const changes = [
      async () =>
        world.library.speakers.saveSpeakerDirectory(
          await world.library.speakers.loadSpeakerDirectory(),
        ),
      () => world.library.speakers.addSpeakers([{ name: "Новый" }]),
      () => world.library.speakers.addCompany("Acme"),
      () => world.library.speakers.editSpeaker({ name: "Анна", role: "", company: "" }),
      () =>
        world.library.speakers.recordEnrollmentCandidate("Анна", {
          recordingId: "R",
          speakerLabel: "A",
          clipDuration: 9,
        }),
      () => world.library.speakers.storeVoiceprint("Анна", "vp2"),
    ];
    for (const change of changes)
      await expect(change()).rejects.toThrow(SpeakerDirectoryUnreadable);
    expect(world.read("speakers.json")).toBe(text);
  });

  it("keeps a speakers.json that cannot be read at the moment of a change", async () => {
    world.write(
      "speakers.json",
      JSON.stringify({ speakers: [{ name: "Анна", voiceprint: "vp" }] }),
    );
    const library = world.libraryWith(
      failing("readTextFile", (path) => path.endsWith("speakers.json"), "EBUSY"),
    );
    await expect(library.speakers.addSpeakers([{ name: "Борис" }])).rejects.toThrow(
      /speakers.json at .* cannot be read, so the change was not saved: EBUSY/,
    );
    expect(speakersFile().speakers).toEqual([{ name: "Анна", voiceprint: "vp" }]);
  });

  it("keeps the old speakers.json whole when writing the new one fails", async () => {
    world.write("speakers.json", JSON.stringify({ speakers: [{ name: "Анна" }] }));
    await expect(
      world.libraryWith(fullDisk).speakers.addSpeakers([{ name: "Борис" }]),
    ).rejects.toThrow("No space left on device");
    expect(speakersFile().speakers).toEqual([{ name: "Анна" }]);
    expect(world.names()).toEqual(["speakers.json"]);
  });
});

describe("speaker identification of a recording", () => {
  let world: LibraryWorld;
  beforeEach(async () => (world = await openLibraryWorld()));
  afterEach(() => world.close());

  it("writes speakers.meta.json in field order and reads it back; damaged or missing reads null", async () => {
    world.write("R/audio.m4a");
    const meta = {
      updatedAt: "2026-05-26T10:00:00.000Z",
      identification: {
        status: "done",
        matches: [{ label: "A", name: "Анна", confidence: 91, tier: "high" }],
      },
      transcriptId: "t-1",
      version: 1,
    } as RecordingSpeakerMeta;
    await world.library.speakers.saveRecordingSpeakerMeta("R", meta);
    expect(Object.keys(JSON.parse(world.read("R/speakers.meta.json")))).toEqual([
      "version",
      "transcriptId",
      "identification",
      "updatedAt",
    ]);
    expect(world.read("R/speakers.meta.json")).toContain('\n  "version": 1,');
    expect(await world.library.speakers.loadRecordingSpeakerMeta("R")).toEqual(meta);
    expect(await world.library.speakers.loadRecordingSpeakerMeta("Нет")).toBeNull();
  });

  it.each([
    ["text that is not JSON", "not json"],
    ["a number", "42"],
    ["null", "null"],
    ["no identification", '{"version": 1, "transcriptId": null, "updatedAt": "2026-05-26"}'],
    [
      "matches that are not a list",
      '{"version": 1, "transcriptId": "t", "identification": {"status": "done", "matches": {}}, "updatedAt": "x"}',
    ],
    [
      "a match without a tier",
      '{"version": 1, "transcriptId": "t", "identification": {"status": "done", "matches": [{"label": "A", "name": null, "confidence": 0}]}, "updatedAt": "x"}',
    ],
  ])("reads a speakers.meta.json holding %s as null, logged", async (_, text) => {
    world.write("R/speakers.meta.json", text);
    expect(await world.library.speakers.loadRecordingSpeakerMeta("R")).toBeNull();
    expect(world.logs.lines[0]).toMatch(/^Error reading speakers.meta.json:/);
  });
});
