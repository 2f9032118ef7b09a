import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createLibrary } from "../library";
import { createNodePlatform } from "../../test-support/nodePlatform";
import { createDataFolderStore } from "./dataFolder";

const homes: string[] = [];
afterEach(() => {
  for (const home of homes.splice(0)) nodeFs.rmSync(home, { recursive: true, force: true });
  vi.restoreAllMocks();
});

function library() {
  const home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-data-folder-"));
  homes.push(home);
  return { home, library: createLibrary(createNodePlatform(home)) };
}

describe("data folder store", () => {
  it.each([
    ["configured", '{"dataRoot":"HOME/calls"}', "HOME/calls", false, 0],
    ["configured but gone", '{"dataRoot":"HOME/gone"}', "HOME/gone", true, 0],
    ["not configured", null, null, false, 0],
    ["damaged config.json", "{", null, false, 0],
    ["unreadable config.json", "folder", null, false, 1],
  ])("looks the folder up when %s", async (_case, config, expected, unavailable, errors) => {
    const { home, library: lib } = library();
    nodeFs.mkdirSync(join(home, "calls"));
    config = config?.replace("HOME", home) ?? null;
    expected = expected?.replace("HOME", home) ?? null;
    const configFile = join(home, ".config", "orvane", "config.json");
    nodeFs.mkdirSync(join(home, ".config", "orvane"), { recursive: true });
    if (config === "folder") nodeFs.mkdirSync(configFile);
    else if (config !== null) nodeFs.writeFileSync(configFile, config);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = createDataFolderStore(lib, () => {});
    await store.lookUp();
    expect(store.getState()).toEqual({ dataRoot: expected, unavailable, lookedUp: true });
    expect(error).toHaveBeenCalledTimes(errors);
  });

  it("in a browser looks nothing up, and a change of folder starts the window over", async () => {
    const reload = vi.fn();
    const store = createDataFolderStore(null, reload);
    await store.lookUp();
    expect(store.getState()).toEqual({ dataRoot: null, unavailable: false, lookedUp: true });
    await expect(store.folders.pickDataRoot()).rejects.toThrow("not available");
    store.picked("/first");
    expect(reload).not.toHaveBeenCalled();
    store.changed("/second");
    expect([store.getState().dataRoot, reload.mock.calls.length]).toEqual(["/second", 1]);
  });
});
