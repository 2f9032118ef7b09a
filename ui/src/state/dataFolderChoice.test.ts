// The data-folder choices over the library's real configuration file, in temporary folders.
import { mkdtemp, readFile, rm, writeFile, mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createLibrary } from "../library";
import type { DialogSelection } from "../platform/types";
import { createNodePlatform } from "../../test-support/nodePlatform";
import { changeDataFolder, chooseDataFolder } from "./dataFolderChoice";

let home: string;
beforeEach(async () => {
  home = await mkdtemp(join(tmpdir(), "orvane-data-folder-"));
});
afterEach(async () => {
  await rm(home, { recursive: true, force: true });
});

const configFile = () => join(home, ".config", "orvane", "config.json");
const configText = () => readFile(configFile(), "utf8").catch(() => null);

function libraryAnswering(...answers: DialogSelection[]) {
  return createLibrary(createNodePlatform(home, answers)).settings;
}

describe("first choice of the data folder", () => {
  it("stores the chosen folder", async () => {
    const folder = join(home, "Записи");
    expect(await chooseDataFolder(libraryAnswering(folder))).toBe(folder);
    expect(JSON.parse((await configText())!)).toEqual({ dataRoot: folder });
  });

  it("accepts the dialog's record form", async () => {
    const folder = join(home, "Drive");
    expect(await chooseDataFolder(libraryAnswering({ path: folder }))).toBe(folder);
  });

  it("stores nothing when the user cancels", async () => {
    expect(await chooseDataFolder(libraryAnswering(null))).toBeNull();
    expect(await configText()).toBeNull();
  });

  it("passes on a failure to store the choice", async () => {
    // The configuration folder's place is taken by a file, so it cannot be created.
    await mkdir(join(home, ".config"), { recursive: true });
    await writeFile(join(home, ".config", "orvane"), "not a folder");
    await expect(chooseDataFolder(libraryAnswering(join(home, "x")))).rejects.toBeTruthy();
  });
});

describe("change of the data folder", () => {
  const current = () => join(home, "old");

  async function configured() {
    await mkdir(join(home, ".config", "orvane"), { recursive: true });
    // An extra field shows whether the file was written again: a write keeps `dataRoot` alone.
    await writeFile(configFile(), JSON.stringify({ dataRoot: current(), extra: 1 }));
  }

  it.each([
    ["nothing is chosen", () => null],
    ["the folder in use is chosen again", () => current()],
  ])("writes nothing when %s", async (_case, answer) => {
    await configured();
    expect(await changeDataFolder(libraryAnswering(answer()), current())).toBeNull();
    expect(JSON.parse((await configText())!)).toEqual({ dataRoot: current(), extra: 1 });
  });

  it("stores a new folder", async () => {
    await configured();
    const next = join(home, "new");
    expect(await changeDataFolder(libraryAnswering(next), current())).toBe(next);
    expect(JSON.parse((await configText())!)).toEqual({ dataRoot: next });
  });
});
