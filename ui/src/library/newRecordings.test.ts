import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { InvalidNameError, NameTooLongError, recordingTimestamp } from "./index";
import { openLibraryWorld, type LibraryWorld } from "../../test-support/library/libraryWorld";

const startedAt = new Date(2026, 4, 26, 13, 34, 59);

describe("new recordings", () => {
  let world: LibraryWorld;
  beforeEach(async () => (world = await openLibraryWorld()));
  afterEach(() => world.close());

  it("are named by the local start time by default", () => {
    expect(recordingTimestamp(startedAt)).toBe("26.05.2026T13:34");
    expect(recordingTimestamp(new Date(2024, 11, 4, 7, 5))).toBe("04.12.2024T07:05");
  });

  it("never go into an existing folder: a second one in the same minute gets (2)", async () => {
    const first = await world.library.recordings.beginNativeRecording(startedAt);
    world.write("26.05.2026T13:34/audio.m4a", "first call");
    const second = await world.library.recordings.beginNativeRecording(startedAt);
    expect([first, second]).toEqual([
      { id: "26.05.2026T13:34", folder: `${world.dataRoot}/26.05.2026T13:34` },
      { id: "26.05.2026T13:34 (2)", folder: `${world.dataRoot}/26.05.2026T13:34 (2)` },
    ]);
    const upload = new File(["uploaded"], "talk.mp3");
    const third = await world.library.recordings.saveNewRecording({
      startedAt,
      audio: upload,
      duration: 3,
    });
    expect(third).toBe("26.05.2026T13:34 (3)");
    expect(world.read("26.05.2026T13:34/audio.m4a")).toBe("first call");
    expect(world.names("26.05.2026T13:34 (3)")).toEqual(["audio.mp3", "meta.json"]);
  });

  it("saved at the same moment get a folder each", async () => {
    const made = await Promise.all([1, 2, 3].map(() => world.store.createFolder("Звонок")));
    expect(made.map((folder) => folder.id).sort()).toEqual(["Звонок", "Звонок (2)", "Звонок (3)"]);
  });

  it("skip even an empty folder or a file of the wanted name, and refuse the projects folder", async () => {
    world.mkdir("Пусто");
    world.write("Файл");
    expect((await world.store.createFolder("Пусто")).id).toBe("Пусто (2)");
    expect((await world.store.createFolder("Файл")).id).toBe("Файл (2)");
    await expect(world.store.createFolder("Проекты")).rejects.toThrow(InvalidNameError);
    await expect(world.store.createFolder(".скрытая")).rejects.toThrow(InvalidNameError);
  });

  it("store audio, duration and a transcript named after the folder under the user's name", async () => {
    const id = await world.library.recordings.saveNewRecording({
      name: "  Интервью  ",
      startedAt,
      audio: new File(["a"], "clip.wav"),
      duration: 12.5,
      transcript: "[00:00] Speaker A:\nДа",
    });
    expect(id).toBe("Интервью");
    expect(world.names(id)).toEqual(["audio.wav", "meta.json", "Интервью.txt"]);
    expect(world.read("Интервью/meta.json")).toBe('{"duration":12.5}');
  });

  it("keep a capture recording in its folder, renamed to a free name when the user gave one", async () => {
    world.write("Интервью/audio.m4a", "older");
    const { id } = await world.library.recordings.beginNativeRecording(startedAt);
    world.write("26.05.2026T13:34/audio.m4a", "captured");
    world.write("26.05.2026T13:34/meta.json", '{"duration": 5}');

    const kept = await world.library.recordings.finishNativeRecording({ id, transcript: "t" });
    expect(kept).toBe("26.05.2026T13:34");
    const named = await world.library.recordings.finishNativeRecording({ id, name: "Интервью" });
    expect(named).toBe("Интервью (2)");
    expect(world.names()).toEqual(["Интервью", "Интервью (2)"]);
    expect(world.names("Интервью (2)")).toEqual(["26.05.2026T13:34.txt", "audio.m4a", "meta.json"]);
    expect(world.read("Интервью/audio.m4a")).toBe("older");
  });

  it("finish a capture recording under the user's name with its duration and transcript", async () => {
    const { id } = await world.library.recordings.beginNativeRecording(startedAt);
    world.write(`${id}/audio.m4a`, "captured");
    world.write(`${id}/meta.json`, '{"duration":5,"encoder":"tapcorder"}');
    const named = await world.library.recordings.finishNativeRecording({
      id,
      name: " Созвон ",
      duration: 5.5,
      transcript: "[00:00] Speaker A:\nДа",
    });
    expect(named).toBe("Созвон");
    expect(world.names()).toEqual(["Созвон"]);
    expect(world.names("Созвон")).toEqual(["audio.m4a", "meta.json", "Созвон.txt"]);
    expect(JSON.parse(world.read("Созвон/meta.json"))).toEqual({
      duration: 5.5,
      encoder: "tapcorder",
    });
  });

  it("renaming carries the transcript and the label links along", async () => {
    world.write("Old/audio.wav");
    world.write("Old/Old.txt", "text");
    await world.library.labels.attachLabel("Old", "Old", "Клиент");
    const { entries, labelAssignments } = await world.library.recordings.readRecordingsList();
    const labels = labelAssignments?.get("Old");
    expect(await world.library.recordings.renameRecording(entries[0]!, "New", labels)).toBe("New");
    expect(world.names("New")).toEqual(["New.txt", "audio.wav"]);
    expect(world.names("Проекты/Клиент")).toEqual(["New"]);
    expect((await world.library.labels.loadLabelAssignments()).get("New")).toEqual([
      { labelName: "Клиент", labelFolderId: "Клиент", shortcutId: "New" },
    ]);
  });

  /** A labelled recording with a transcript, read back as the list has it. */
  async function labelledRecording() {
    world.write("Old/audio.wav");
    world.write("Old/Old.txt", "text");
    await world.library.labels.attachLabel("Old", "Old", "Клиент");
    const { entries, labelAssignments } = await world.library.recordings.readRecordingsList();
    return { entry: entries[0]!, labels: labelAssignments?.get("Old") };
  }

  const unchanged = () => {
    expect(world.names()).toEqual(["Old", "Проекты"]);
    expect(world.names("Old").filter((name) => name !== "New.txt")).toEqual([
      "Old.txt",
      "audio.wav",
    ]);
    expect(world.names("Проекты/Клиент").filter((name) => name !== "New")).toEqual(["Old"]);
    expect(world.read("Проекты/Клиент/Old/Old.txt")).toBe("text");
  };

  it.each([
    // A folder where the renamed transcript would go: renaming the file onto it fails.
    ["the transcript cannot be renamed", () => nodePath.dirname(world.write("Old/New.txt/keep"))],
    // A stale link of that name (its target gone): ln refuses to replace it.
    [
      "a label link cannot be made",
      () => {
        const stale = `${world.dataRoot}/Проекты/Клиент/New`;
        nodeFs.symlinkSync(`${world.dataRoot}/Gone`, stale);
        return stale;
      },
    ],
  ])("renaming is undone whole when %s, and a retry works", async (_, block) => {
    const { entry, labels } = await labelledRecording();
    const blocker = block();
    await expect(world.library.recordings.renameRecording(entry, "New", labels)).rejects.toThrow();
    unchanged();
    nodeFs.rmSync(blocker, { recursive: true });
    expect(await world.library.recordings.renameRecording(entry, "New", labels)).toBe("New");
    expect(world.names("New")).toEqual(["New.txt", "audio.wav"]);
    expect(world.names("Проекты/Клиент")).toEqual(["New"]);
  });

  it("refuses a name whose transcript would not fit the file system, changing nothing", async () => {
    const { entry, labels } = await labelledRecording();
    const overlong = "Я".repeat(126);
    await expect(world.library.recordings.renameRecording(entry, overlong, labels)).rejects.toThrow(
      NameTooLongError,
    );
    unchanged();
    // The longest name that fits: folder, transcript and every later safe write work.
    const longest = `${"Я".repeat(125)}a`;
    expect(await world.library.recordings.renameRecording(entry, longest, labels)).toBe(longest);
    await world.library.recordings.updateTextFile(longest, `${longest}.txt`, "новый текст");
    expect(world.read(`${longest}/${longest}.txt`)).toBe("новый текст");
    expect(world.names(longest)).toEqual(["audio.wav", `${longest}.txt`]);
    expect(world.names("Проекты/Клиент")).toEqual([longest]);
  });
});
