import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DataRootNotConfigured, parseConfig, serializeConfig } from "./index";
import { openLibraryWorld, type LibraryWorld } from "../../test-support/library/libraryWorld";
import { platformKind } from "../../test-support/library/platformUnderTest";

describe("parseConfig", () => {
  it.each([
    ["an empty dataRoot", '{"dataRoot": ""}'],
    ["a number", '{"dataRoot": 42}'],
    ["no dataRoot", '{"other": "/x"}'],
    ["null", "null"],
    ["a list", "[]"],
    ["empty text", ""],
    ["text that is not JSON", "{dataRoot: /x"],
    ["a plain string", '"/home/user/Data"'],
  ])("refuses %s as not configured", (_, text) => {
    expect(() => parseConfig(text)).toThrow(DataRootNotConfigured);
  });

  it("keeps dataRoot alone and ignores extra fields", () => {
    expect(parseConfig('{"dataRoot": "/home/u/Data", "theme": "dark"}')).toEqual({
      dataRoot: "/home/u/Data",
    });
  });

  it("names the error kind and its message", () => {
    const error = new DataRootNotConfigured();
    expect([error.name, error.message]).toEqual([
      "DataRootNotConfigured",
      "Data root has not been configured yet",
    ]);
  });

  it("serializes with two-space indentation and no trailing newline", () => {
    expect(serializeConfig({ dataRoot: "/d", extra: 1 } as never)).toBe('{\n  "dataRoot": "/d"\n}');
  });
});

describe("data folder configuration", () => {
  let world: LibraryWorld;
  let configFile: string;
  beforeEach(async () => {
    world = await openLibraryWorld();
    configFile = nodePath.join(await world.under.platform.path.appConfigDir(), "config.json");
  });
  afterEach(() => world.close());

  it("creates the configuration folder on the first setDataRoot and reads the path back", async () => {
    nodeFs.rmSync(nodePath.dirname(configFile), { recursive: true });
    await expect(world.library.settings.getDataRoot()).rejects.toThrow(DataRootNotConfigured);
    await world.library.settings.setDataRoot("/home/someone/Drive/Orvane");
    expect(nodeFs.readFileSync(configFile, "utf8")).toBe(
      '{\n  "dataRoot": "/home/someone/Drive/Orvane"\n}',
    );
    expect(await world.library.settings.getDataRoot()).toBe("/home/someone/Drive/Orvane");
  });

  it("drops extra fields on the next write and leaves no temporary file", async () => {
    nodeFs.writeFileSync(configFile, '{"dataRoot": "/old", "window": {"w": 3}}');
    expect(await world.library.settings.getDataRoot()).toBe("/old");
    await world.library.settings.setDataRoot("/new");
    expect(JSON.parse(nodeFs.readFileSync(configFile, "utf8"))).toEqual({ dataRoot: "/new" });
    expect(nodeFs.readdirSync(nodePath.dirname(configFile))).toEqual(["config.json"]);
  });

  it("treats a damaged file as not configured and passes other read failures on", async () => {
    nodeFs.writeFileSync(configFile, "{");
    await expect(world.library.settings.getDataRoot()).rejects.toThrow(DataRootNotConfigured);
    nodeFs.rmSync(configFile);
    nodeFs.mkdirSync(configFile);
    const failure = await world.library.settings.getDataRoot().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).not.toBeInstanceOf(DataRootNotConfigured);
  });

  it.each([[""], [undefined], [7]])(
    "refuses setDataRoot(%j) and keeps the setting",
    async (path) => {
      await expect(world.library.settings.setDataRoot(path)).rejects.toThrow(
        "setDataRoot requires a non-empty path",
      );
      expect(await world.library.settings.getDataRoot()).toBe(world.dataRoot);
    },
  );

  it("sees a hand edit of config.json in the very next library operation", async () => {
    world.mkdir("Запись");
    const other = nodePath.join(world.home, "Other");
    nodeFs.mkdirSync(nodePath.join(other, "Чужая"), { recursive: true });
    expect((await world.store.listRecordingFolders()).map((f) => f.id)).toEqual(["Запись"]);
    nodeFs.writeFileSync(configFile, JSON.stringify({ dataRoot: other }));
    expect((await world.store.listRecordingFolders()).map((f) => f.id)).toEqual(["Чужая"]);
  });
});

describe.runIf(platformKind === "node")("pickDataRoot", () => {
  let world: LibraryWorld;
  beforeEach(async () => (world = await openLibraryWorld()));
  afterEach(() => world.close());

  it("accepts a path or a record holding one, and nothing when cancelled", async () => {
    const dialog = world.under.node!.dialog;
    dialog.answers.push("/home/u/A", { path: "/home/u/B" }, null);
    expect(await world.library.settings.pickDataRoot()).toBe("/home/u/A");
    expect(await world.library.settings.pickDataRoot()).toBe("/home/u/B");
    expect(await world.library.settings.pickDataRoot()).toBeUndefined();
    expect(dialog.requests[0]).toEqual({
      directory: true,
      multiple: false,
      title: "Выберите папку для данных Orvane",
    });
    expect(await world.library.settings.getDataRoot()).toBe(world.dataRoot);
  });
});
