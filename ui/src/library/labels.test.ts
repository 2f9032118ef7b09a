import * as nodeFs from "node:fs";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openLibraryWorld, type LibraryWorld } from "../../test-support/library/libraryWorld";

describe("labels", () => {
  let world: LibraryWorld;
  beforeEach(async () => (world = await openLibraryWorld()));
  afterEach(() => world.close());

  it("has no labels before the projects folder exists, which ensureProjectsFolder creates", async () => {
    expect(await world.library.labels.listLabels()).toEqual([]);
    expect(await world.library.labels.loadLabelAssignments()).toEqual(new Map());
    expect(await world.store.ensureProjectsFolder()).toEqual({
      id: "Проекты",
      name: "Проекты",
      path: `${world.dataRoot}/Проекты`,
    });
    expect(world.names()).toEqual(["Проекты"]);
  });

  it("links recordings with ln -s and reads the links back as assignments", async () => {
    world.write("Звонок/audio.m4a");
    world.write("Встреча/audio.m4a");
    await world.library.labels.attachLabel("Звонок", "Звонок", "Клиент");
    await world.library.labels.attachLabel("Встреча", "Встреча", "Клиент");
    await world.library.labels.attachLabel("Звонок", "Звонок", "Внутреннее");
    world.write("Проекты/Клиент/.DS_Store");
    world.write("Проекты/Клиент/заметка.txt");
    world.mkdir("Проекты/.скрытая");

    const link = `${world.dataRoot}/Проекты/Клиент/Звонок`;
    expect(nodeFs.readlinkSync(link)).toBe(`${world.dataRoot}/Звонок`);
    expect((await world.library.labels.listLabels()).map((label) => label.name).sort()).toEqual([
      "Внутреннее",
      "Клиент",
    ]);
    expect(await world.store.findLabel("клиент")).toBeNull();
    expect((await world.store.findLabel("Клиент"))?.path).toBe(`${world.dataRoot}/Проекты/Клиент`);

    const assignments = await world.library.labels.loadLabelAssignments();
    expect(new Set(assignments.keys())).toEqual(new Set(["Звонок", "Встреча"]));
    expect(assignments.get("Встреча")).toEqual([
      { labelName: "Клиент", labelFolderId: "Клиент", shortcutId: "Встреча" },
    ]);
    expect(
      assignments
        .get("Звонок")
        ?.map((a) => a.labelName)
        .sort(),
    ).toEqual(["Внутреннее", "Клиент"]);
  });

  it("attaching a label twice keeps one link and puts nothing into the recording", async () => {
    world.write("R/audio.wav");
    await world.library.labels.attachLabel("R", "R", "L");
    await world.library.labels.attachLabel("R", "R", "L");
    expect(world.names("Проекты/L")).toEqual(["R"]);
    expect(world.names("R")).toEqual(["audio.wav"]);
  });

  it("a failing ln is reported", async () => {
    world.write("R/audio.wav");
    await expect(world.store.addLabelLink("R", "R", "Нет такой")).rejects.toThrow(/ln failed/);
  });

  it("a label named like a recording does not touch the recording", async () => {
    world.write("Имя/audio.wav", "a");
    await world.store.createFolder("Имя", "Проекты");
    expect(world.names("Имя")).toEqual(["audio.wav"]);
    expect(world.names("Проекты")).toEqual(["Имя"]);
  });

  it("removeLabelLink removes the link only, and leaves a link whose recording is gone", async () => {
    world.write("R/audio.wav", "a");
    world.write("Gone/audio.wav");
    await world.library.labels.attachLabel("R", "R", "L");
    await world.library.labels.attachLabel("Gone", "Gone", "L");
    nodeFs.rmSync(`${world.dataRoot}/Gone`, { recursive: true });

    expect(await world.store.removeLabelLink("L", "R")).toBe(true);
    expect(world.read("R/audio.wav")).toBe("a");
    expect(await world.store.removeLabelLink("L", "Gone")).toBe(true);
    expect(await world.store.removeLabelLink("L", "Never")).toBe(true);
    expect(world.names("Проекты/L")).toEqual(["Gone"]);
    expect(world.logs.lines).toEqual([
      "Shortcut Gone already deleted or doesn't exist",
      "Shortcut Never already deleted or doesn't exist",
    ]);
  });

  it("deleting a recording with two labels removes both links, then the folder", async () => {
    world.write("R/audio.wav");
    world.write("Other/audio.wav");
    await world.library.labels.attachLabel("R", "R", "A");
    await world.library.labels.attachLabel("R", "R", "B");
    await world.library.labels.attachLabel("Other", "Other", "A");
    const labels = (await world.library.labels.loadLabelAssignments()).get("R");
    expect(labels).toHaveLength(2);

    expect(await world.library.recordings.deleteRecording("R", labels)).toBe(true);
    expect(world.names()).toEqual(["Other", "Проекты"]);
    expect([world.names("Проекты/A"), world.names("Проекты/B")]).toEqual([["Other"], []]);
  });
});
