import * as nodeFs from "node:fs";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { InvalidNameError } from "./index";
import type { RecordingEntry } from "./records";
import {
  failing,
  fullDisk,
  openLibraryWorld,
  type LibraryWorld,
} from "../../test-support/library/libraryWorld";
import { platformKind } from "../../test-support/library/platformUnderTest";

const upload = (name: string, content = "bytes") => new File([content], name);

describe("audio, text and metadata of a recording", () => {
  let world: LibraryWorld;
  beforeEach(async () => (world = await openLibraryWorld()));
  afterEach(() => world.close());

  it.each([
    ["interview.MP3", "audio.MP3"],
    ["notes", "audio.notes"],
    ["call.final.m4a", "audio.m4a"],
    ["trailing.", "audio.webm"],
  ])("saves an upload named %s as %s, creating the folder", async (uploaded, stored) => {
    const saved = await world.store.saveAudioFile("R", upload(uploaded, "abc"));
    expect(saved).toEqual({ id: stored, name: stored, path: `${world.dataRoot}/R/${stored}` });
    expect(world.names("R")).toEqual([stored]);
    expect(world.read(`R/${stored}`)).toBe("abc");
  });

  it("loads audio as a blob and a data URL typed by the blob column", async () => {
    world.write("R/audio.mp3", "ID3");
    world.write("R/audio.txt", "odd");
    const blob = await world.library.recordings.loadAudioBlob("R", "audio.mp3");
    expect([blob.type, await blob.text()]).toEqual(["audio/mpeg", "ID3"]);
    expect(await world.library.recordings.loadAudioDataUrl("R", "audio.mp3")).toBe(
      "data:audio/mpeg;base64,SUQz",
    );
    expect((await world.library.recordings.loadAudioBlob("R", "audio.txt")).type).toBe(
      "audio/webm",
    );
  });

  it("encodes a data URL of more than one slice", async () => {
    const bytes = new Uint8Array(20000).map((_, index) => index % 256);
    world.write("R/audio.wav", bytes);
    const url = await world.library.recordings.loadAudioDataUrl("R", "audio.wav");
    expect(url).toBe(`data:audio/wav;base64,${Buffer.from(bytes).toString("base64")}`);
  });

  it("replaceAudio leaves one audio file, the new one", async () => {
    world.write("R/audio.m4a", "old");
    world.write("R/R.txt", "transcript");
    const saved = await world.library.recordings.replaceAudio(
      "R",
      new Blob(["trimmed"]),
      "audio.wav",
      "audio.m4a",
    );
    expect(saved.name).toBe("audio.wav");
    expect(world.names("R")).toEqual(["R.txt", "audio.wav"]);
    expect(world.read("R/audio.wav")).toBe("trimmed");
    await world.library.recordings.replaceAudio("R", new Blob(["again"]), "audio.wav", "audio.wav");
    expect(world.read("R/audio.wav")).toBe("again");
  });

  it("a write that fails on a full disk leaves audio, transcript and meta.json as they were", async () => {
    world.write("R/audio.wav", "original audio");
    world.write("R/R.txt", "edited transcript");
    world.write("R/meta.json", '{"duration":5,"source":"x"}');
    const library = world.libraryWith(fullDisk);
    const writes = [
      () =>
        library.recordings.replaceAudio("R", new Blob(["trimmed audio"]), "audio.wav", "audio.wav"),
      () => library.recordings.updateTextFile("R", "R.txt", "newer transcript"),
      () => library.recordings.saveTextFile("R", "newer transcript", "R.txt"),
      () => library.recordings.saveDuration("R", 9),
    ];
    for (const write of writes) await expect(write()).rejects.toThrow("No space left");
    expect(world.names("R")).toEqual(["R.txt", "audio.wav", "meta.json"]);
    expect([world.read("R/audio.wav"), world.read("R/R.txt"), world.read("R/meta.json")]).toEqual([
      "original audio",
      "edited transcript",
      '{"duration":5,"source":"x"}',
    ]);
  });

  describe("storing a cut", () => {
    const entry = (world: LibraryWorld): RecordingEntry => {
      const file = (name: string) => ({
        id: name,
        name,
        path: `${world.dataRoot}/R/${name}`,
        mimeType: "",
        size: 1,
        createdTime: 0,
      });
      return {
        id: "R",
        timestamp: "R",
        createdTime: 0,
        audio: file("audio.m4a"),
        transcription: file("R.txt"),
        audioDuration: 60,
      };
    };
    const prepare = () => {
      world.write("R/audio.m4a", "original audio");
      world.write("R/R.txt", "transcript");
      world.write("R/meta.json", '{"duration":60,"source":"tapcorder"}');
      world.write("R/speakers.meta.json", '{"transcriptId":"t1"}');
    };

    it("leaves audio.wav with its length, no transcript, and the speakers file", async () => {
      prepare();
      const stored = await world.library.recordings.storeCut(entry(world), new Blob(["cut"]), 30);
      expect(stored).toEqual({
        id: "audio.wav",
        name: "audio.wav",
        path: `${world.dataRoot}/R/audio.wav`,
      });
      expect(world.names("R")).toEqual(["audio.wav", "meta.json", "speakers.meta.json"]);
      expect(world.read("R/audio.wav")).toBe("cut");
      expect(JSON.parse(world.read("R/meta.json"))).toEqual({ duration: 30, source: "tapcorder" });
    });

    it("keeps the original audio and transcript when the disk fills up", async () => {
      prepare();
      const library = world.libraryWith(fullDisk);
      await expect(
        library.recordings.storeCut(entry(world), new Blob(["cut"]), 30),
      ).rejects.toThrow("No space left");
      expect(world.names("R")).toEqual(["R.txt", "audio.m4a", "meta.json", "speakers.meta.json"]);
      expect([world.read("R/audio.m4a"), world.read("R/R.txt")]).toEqual([
        "original audio",
        "transcript",
      ]);
    });

    it("stores the cut when the transcript cannot be deleted, and logs that", async () => {
      prepare();
      const library = world.libraryWith(
        failing("remove", (path) => path.endsWith("R.txt"), "busy"),
      );
      await library.recordings.storeCut(entry(world), new Blob(["cut"]), 30);
      expect(world.read("R/audio.wav")).toBe("cut");
      expect(world.exists("R/audio.m4a")).toBe(false);
      expect(world.logs.lines.some((line) => line.includes("busy"))).toBe(true);
    });
  });

  it("saveDuration keeps the other fields of meta.json", async () => {
    world.write("R/meta.json", '{"duration": 1, "source": "tapcorder", "channels": 2}');
    await world.library.recordings.saveDuration("R", 93.25);
    expect(world.read("R/meta.json")).toBe('{"duration":93.25,"source":"tapcorder","channels":2}');
  });

  it.each([
    ["cut short", '{"duration": 3, "note": "an important note that was cut'],
    ["not an object", "[1, 2]"],
  ])("saveDuration keeps a damaged meta.json (%s) aside and writes a new one", async (_, text) => {
    world.write("S/meta.json", text);
    await world.library.recordings.saveDuration("S", 4);
    expect(JSON.parse(world.read("S/meta.json"))).toEqual({ duration: 4 });
    const aside = world.names("S").filter((name) => name !== "meta.json");
    expect(aside).toEqual([expect.stringMatching(/^meta\.json\.damaged-\d+$/)]);
    expect(world.read(`S/${aside[0]}`)).toBe(text);
  });

  it.each([
    ["a duration of 0", '{"duration": 0}', null],
    ["no duration", '{"other": 1}', null],
    ["text that is not JSON", "{", null],
    ["null", "null", null],
    ["a duration", '{"duration": 12.5}', 12.5],
  ])("loadDuration of %s", async (_, text, expected) => {
    world.write("R/meta.json", text);
    expect(await world.library.recordings.loadDuration("R")).toBe(expected);
  });

  it("loadDuration without meta.json is null", async () => {
    world.mkdir("R");
    expect(await world.library.recordings.loadDuration("R")).toBeNull();
  });

  it("saves, updates, renames and loads text files", async () => {
    await world.library.recordings.saveTextFile("New", "первый", "New.txt");
    expect(await world.library.recordings.updateTextFile("New", "New.txt", "второй")).toEqual({
      id: "New.txt",
      name: "New.txt",
    });
    expect(await world.library.recordings.loadText("New", "New.txt")).toBe("второй");
    const renamed = await world.store.renameFileInFolder("New", "New.txt", "Newer.txt");
    expect(renamed.name).toBe("Newer.txt");
    expect(await world.store.renameFileInFolder("New", "gone.txt", "x.txt")).toMatchObject({
      name: "x.txt",
    });
    expect(world.names("New")).toEqual(["Newer.txt"]);
  });

  it("deleteEntry removes one file or a whole recording, and a missing one is no error", async () => {
    world.write("R/audio.wav");
    world.write("R/R.txt");
    expect(await world.store.deleteEntry("R/R.txt")).toBe(true);
    expect(world.names("R")).toEqual(["audio.wav"]);
    expect(await world.store.deleteEntry("R")).toBe(true);
    expect(world.exists("R")).toBe(false);
    expect(await world.store.deleteEntry("R")).toBe(true);
    expect(world.logs.lines).toEqual(["Folder R already deleted or doesn't exist"]);
  });

  it("renameRecordingFolder fails onto an existing recording and keeps both", async () => {
    world.write("A/audio.wav", "a");
    world.write("B/audio.wav", "b");
    await expect(world.store.renameRecordingFolder("A", "B")).rejects.toThrow();
    expect([world.read("A/audio.wav"), world.read("B/audio.wav")]).toEqual(["a", "b"]);
    expect(await world.store.renameRecordingFolder("A", "C")).toEqual({
      id: "C",
      name: "C",
      path: `${world.dataRoot}/C`,
    });
  });

  // Over the host this would start the desktop's file manager.
  it.runIf(platformKind === "node")("revealFolder asks to show the recording folder", async () => {
    world.mkdir("R");
    await world.library.recordings.revealFolder("R");
    expect(world.under.node?.shell.calls).toEqual([
      { program: "open", args: [`${world.dataRoot}/R`] },
    ]);
  });
});

describe("names that would leave their folder", () => {
  let world: LibraryWorld;
  beforeEach(async () => {
    world = await openLibraryWorld();
    world.write("R/audio.wav", "keep");
    world.write("Проекты/L/.keep");
  });
  afterEach(() => world.close());

  const badNames = ["..", ".", "a/b", "../Data", "a\0b", ""];
  const operations: [string, (name: string) => Promise<unknown>][] = [
    ["createFolder", (name) => world.store.createFolder(name)],
    ["createFolder label", (name) => world.store.createFolder(name, "Проекты")],
    [
      "finishNativeRecording",
      (name) => world.library.recordings.finishNativeRecording({ id: name, name: "X" }),
    ],
    ["renameRecordingFolder from", (name) => world.store.renameRecordingFolder(name, "X")],
    ["renameRecordingFolder to", (name) => world.store.renameRecordingFolder("R", name)],
    ["deleteEntry", (name) => world.store.deleteEntry(name.replace("/", "/x/"))],
    ["deleteEntry file", (name) => world.store.deleteEntry(`R/${name}`)],
    ["listFolderFiles", (name) => world.store.listFolderFiles(name)],
    ["saveAudioFile", (name) => world.store.saveAudioFile(name, upload("a.wav"))],
    ["saveAudioFile upload name", (name) => world.store.saveAudioFile("R", upload(`x.y${name}`))],
    ["loadText", (name) => world.library.recordings.loadText("R", name)],
    ["saveTextFile", (name) => world.library.recordings.saveTextFile("R", "t", name)],
    ["saveDuration", (name) => world.library.recordings.saveDuration(name, 1)],
    [
      "replaceAudio",
      (name) => world.library.recordings.replaceAudio("R", new Blob(["x"]), "audio.wav", name),
    ],
    ["addLabelLink", (name) => world.store.addLabelLink("R", "R", name)],
    ["removeLabelLink", (name) => world.store.removeLabelLink("L", name)],
    ["revealFolder", (name) => world.library.recordings.revealFolder(name)],
  ];

  it.each(operations)("%s refuses them before touching anything", async (_, operation) => {
    for (const name of badNames) {
      if (_ === "saveAudioFile upload name" && !/[/\0]/.test(name)) continue;
      await expect(operation(name), JSON.stringify(name)).rejects.toThrow(InvalidNameError);
    }
    expect(world.read("R/audio.wav")).toBe("keep");
    expect(world.names()).toEqual(["R", "Проекты"]);
    expect(world.names("R")).toEqual(["audio.wav"]);
  });
});

describe("a data folder that has vanished", () => {
  let world: LibraryWorld;
  beforeEach(async () => {
    world = await openLibraryWorld();
    nodeFs.rmSync(world.dataRoot, { recursive: true });
  });
  afterEach(() => world.close());

  const operations: [string, () => Promise<unknown>][] = [
    ["readRecordingsList", () => world.library.recordings.readRecordingsList()],
    ["ensureProjectsFolder", () => world.store.ensureProjectsFolder()],
    ["createFolder", () => world.store.createFolder("R")],
    ["createFolder label", () => world.store.createFolder("L", "Проекты")],
    ["beginNativeRecording", () => world.library.recordings.beginNativeRecording(new Date())],
    ["saveNewRecording", () => world.library.recordings.saveNewRecording({ transcript: "t" })],
    ["saveAudioFile", () => world.store.saveAudioFile("R", upload("a.wav"))],
    ["saveTextFile", () => world.library.recordings.saveTextFile("R", "t", "R.txt")],
    ["attachLabel", () => world.library.labels.attachLabel("R", "R", "L")],
  ];

  it.each(operations)("%s reports it and never makes it anew", async (_, operation) => {
    await expect(operation()).rejects.toThrow(`Папка данных недоступна: ${world.dataRoot}`);
    expect(nodeFs.existsSync(world.dataRoot)).toBe(false);
  });
});
