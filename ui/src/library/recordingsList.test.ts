import * as nodeFs from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  failing,
  openLibraryWorld,
  type LibraryWorld,
} from "../../test-support/library/libraryWorld";
import { platformKind } from "../../test-support/library/platformUnderTest";

// File times come from the kernel's coarse clock: folders made closer together may share one.
const COARSE_CLOCK_MS = 20;

describe("reading the recordings list", () => {
  let world: LibraryWorld;
  beforeEach(async () => (world = await openLibraryWorld()));
  afterEach(() => world.close());

  it("is empty for a data folder with only the projects folder, loose files and hidden entries", async () => {
    world.mkdir("Проекты/Клиент");
    world.write("speakers.json", '{"speakers": []}');
    world.write(".DS_Store");
    world.mkdir(".sync-state");
    expect((await world.library.recordings.readRecordingsList()).entries).toEqual([]);
    expect(await world.store.listRecordingFolders()).toEqual([]);
  });

  it("picks audio, transcript and duration per folder, newest first", async () => {
    world.write("01.02.2025T09:00/audio.m4a", "m4a");
    world.write("01.02.2025T09:00/01.02.2025T09:00.txt", "[00:00] Speaker A:\nПривет");
    world.write("01.02.2025T09:00/meta.json", '{"duration": 61.5}');
    world.write("01.02.2025T09:00/.hidden.txt");
    await sleep(COARSE_CLOCK_MS);
    world.write("Старое имя/interview.mp3", "mp3");
    world.write("Старое имя/Прежнее.txt", "not a transcript: named after an older name");
    await sleep(COARSE_CLOCK_MS);
    world.write("Без аудио/my transcription.txt", "text");
    world.write("Без аудио/meta.json", '{"duration": 0}');
    await sleep(COARSE_CLOCK_MS);
    world.write("Битый/audio.webm");
    world.write("Битый/meta.json", "{not json");

    const { entries, labelAssignments } = await world.library.recordings.readRecordingsList();
    expect(entries.map((entry) => entry.id)).toEqual([
      "Битый",
      "Без аудио",
      "Старое имя",
      "01.02.2025T09:00",
    ]);
    const [broken, noAudio, renamed, recorded] = entries;
    expect(recorded).toMatchObject({
      timestamp: "01.02.2025T09:00",
      audio: { name: "audio.m4a", mimeType: "audio/mp4", size: 3 },
      transcription: { name: "01.02.2025T09:00.txt", mimeType: "text/plain" },
      audioDuration: 61.5,
    });
    expect(recorded?.audio?.path).toBe(`${world.dataRoot}/01.02.2025T09:00/audio.m4a`);
    expect(renamed).toMatchObject({ audio: { name: "interview.mp3", mimeType: "audio/mp3" } });
    expect(renamed?.transcription).toBeUndefined();
    expect(noAudio?.audio).toBeUndefined();
    expect(noAudio).toMatchObject({
      transcription: { name: "my transcription.txt" },
      audioDuration: null,
    });
    expect(broken).toMatchObject({ audio: { name: "audio.webm" }, audioDuration: null });
    expect(labelAssignments).toEqual(new Map());
  });

  it.each([
    ["a.MP3", "audio/mp3"],
    ["a.wav", "audio/wav"],
    ["a.ogg", "audio/ogg"],
    ["a.WebM", "audio/webm"],
    ["a.m4a", "audio/mp4"],
    ["a.TXT", "text/plain"],
    ["a.flac", "application/octet-stream"],
  ])("lists %s as %s", async (name, type) => {
    world.write(`R/${name}`, "x");
    const [file] = await world.store.listFolderFiles("R");
    expect(file?.mimeType).toBe(type);
  });

  it("leaves out a folder that cannot be listed and logs it", async () => {
    world.write("Хорошая/audio.wav");
    world.write("Плохая/audio.wav");
    const library = world.libraryWith(
      failing("readDir", (path) => path.endsWith("/Плохая"), "permission denied"),
    );
    const { entries } = await library.recordings.readRecordingsList();
    expect(entries.map((entry) => entry.id)).toEqual(["Хорошая"]);
    expect(world.logs.lines).toContain("Error loading folder Плохая: permission denied");
  });

  it("leaves out a folder holding a file whose status cannot be read (a link loop)", async () => {
    world.write("Хорошая/audio.wav");
    world.write("Петля/audio.wav");
    nodeFs.symlinkSync("loop", `${world.dataRoot}/Петля/loop`);
    const { entries } = await world.library.recordings.readRecordingsList();
    expect(entries.map((entry) => entry.id)).toEqual(["Хорошая"]);
    expect(world.logs.lines.some((line) => line.startsWith("Error loading folder Петля:"))).toBe(
      true,
    );
  });

  it.runIf(platformKind === "host")(
    "reads in one call of the host the same list as folder by folder",
    async () => {
      world.write("01.02.2025T09:00/audio.m4a", "m4a");
      world.write("01.02.2025T09:00/01.02.2025T09:00.txt", "text");
      world.write("01.02.2025T09:00/meta.json", '{"duration": 61.5, "other": 1}');
      world.write("01.02.2025T09:00/.hidden");
      world.mkdir("01.02.2025T09:00/inner");
      world.write("Без аудио/my transcription.txt", "text");
      world.write("Битый/audio.webm");
      world.write("Битый/meta.json", "{not json");
      world.write("Ссылка/audio.m4a", "m4a");
      nodeFs.symlinkSync(`${world.dataRoot}/Битый/meta.json`, `${world.dataRoot}/Ссылка/meta.json`);
      world.write("speakers.json", "{}");
      world.mkdir(".sync");
      world.mkdir("Проекты/Клиент");
      world.mkdir("Проекты/.hidden");
      nodeFs.symlinkSync(`${world.dataRoot}/Битый`, `${world.dataRoot}/Проекты/Клиент/Битый`);
      const oneByOne = world.libraryWith((platform) => ({ ...platform, listing: undefined }));
      const inOneCall = await world.library.recordings.readRecordingsList();
      expect(inOneCall.entries).toHaveLength(4);
      expect(inOneCall.labelAssignments?.get("Битый")).toHaveLength(1);
      expect(inOneCall).toEqual(await oneByOne.recordings.readRecordingsList());
    },
  );

  it("answers the next read with the one begun ahead, and reads anew after one that failed", async () => {
    world.write("R/audio.wav");
    let folderReads = 0;
    const { recordings } = world.libraryWith((platform) => ({
      ...platform,
      listing: undefined,
      fs: {
        ...platform.fs,
        readDir(path, options) {
          if (path.replace(/\/$/, "") === world.dataRoot) folderReads += 1;
          return platform.fs.readDir(path, options);
        },
      },
    }));
    void recordings.readRecordingsListAhead();
    await recordings.readRecordingsListAhead();
    expect((await recordings.readRecordingsList()).entries.map((entry) => entry.id)).toEqual(["R"]);
    expect(folderReads).toBe(1);
    await recordings.readRecordingsList();
    expect(folderReads).toBe(2);

    nodeFs.renameSync(world.dataRoot, `${world.dataRoot}.away`);
    await recordings.readRecordingsListAhead();
    nodeFs.renameSync(`${world.dataRoot}.away`, world.dataRoot);
    expect((await recordings.readRecordingsList()).entries).toHaveLength(1);
  });

  it("keeps the list when the label assignments cannot be read", async () => {
    world.write("R/audio.wav");
    world.mkdir("Проекты/Метка");
    const library = world.libraryWith(
      failing("readDir", (path) => path.endsWith("/Метка"), "busy"),
    );
    const { entries, labelAssignments } = await library.recordings.readRecordingsList();
    expect(entries).toHaveLength(1);
    expect(labelAssignments).toBeNull();
    expect(world.logs.lines).toContain("Error loading label assignments: busy");
  });
});
