import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { openLibraryWorld, type LibraryWorld } from "../../test-support/library/libraryWorld";

// Over the host (ORVANE_LIBRARY_PLATFORM=host) this is the desktop round trip: the setting and
// the list travel through the real orvane's services.
let world: LibraryWorld;
beforeEach(async () => (world = await openLibraryWorld()));
afterEach(() => world.close());

it("writes config.json in the configuration folder and lists a prepared data folder", async () => {
  const dataRoot = nodePath.join(world.home, "Google Drive", "Orvane");
  nodeFs.mkdirSync(nodePath.join(dataRoot, "24.12.2024T12:00"), { recursive: true });
  nodeFs.writeFileSync(nodePath.join(dataRoot, "24.12.2024T12:00", "audio.m4a"), "m4a");
  nodeFs.writeFileSync(nodePath.join(dataRoot, "24.12.2024T12:00", "meta.json"), '{"duration":7}');

  await world.library.settings.setDataRoot(dataRoot);
  const configFolder = await world.under.platform.path.appConfigDir();
  expect(nodeFs.readFileSync(nodePath.join(configFolder, "config.json"), "utf8")).toBe(
    JSON.stringify({ dataRoot }, null, 2),
  );
  await world.store.ensureProjectsFolder();
  await world.library.labels.attachLabel("24.12.2024T12:00", "24.12.2024T12:00", "Клиент");

  const { entries, labelAssignments } = await world.library.recordings.readRecordingsList();
  expect(entries).toEqual([
    expect.objectContaining({
      id: "24.12.2024T12:00",
      audio: expect.objectContaining({
        name: "audio.m4a",
        path: `${dataRoot}/24.12.2024T12:00/audio.m4a`,
        mimeType: "audio/mp4",
        size: 3,
      }),
      audioDuration: 7,
    }),
  ]);
  expect(labelAssignments?.get("24.12.2024T12:00")).toEqual([
    { labelName: "Клиент", labelFolderId: "Клиент", shortcutId: "24.12.2024T12:00" },
  ]);
});
