import { describe, expect, it, vi } from "vitest";
import type { AvailableUpdate, DownloadEvent } from "../platform";
import { createUpdateStore, progressAfter, type UpdateProgress } from "./update";

const started = (contentLength: number | null): DownloadEvent => ({
  event: "Started",
  data: { contentLength },
});
const chunk = (chunkLength: number): DownloadEvent => ({
  event: "Progress",
  data: { chunkLength },
});
const finished: DownloadEvent = { event: "Finished" };

function replay(events: DownloadEvent[]): (UpdateProgress | null)[] {
  const seen: (UpdateProgress | null)[] = [];
  let progress: UpdateProgress | null = null;
  for (const event of events) seen.push((progress = progressAfter(progress, event)));
  return seen;
}

describe("download progress", () => {
  it.each([
    ["a known length", 1000, [250, 500, 249, 1], [25, 75, 100, 100]],
    ["halves round to the nearest", 8, [1, 2, 2], [13, 38, 63]],
    ["more than announced stays at 100", 100, [60, 60], [60, 100]],
    ["no content length stays at 0", null, [500, 500], [0, 0]],
    ["a length of 0 counts as none", 0, [10], [0]],
  ])("%s", (_case, total, chunks, percents) => {
    const seen = replay([started(total), ...chunks.map(chunk), finished]);
    expect(seen[0]).toEqual({ phase: "downloading", downloaded: 0, total, percent: 0 });
    expect(seen.slice(1, -1).map((progress) => progress?.percent)).toEqual(percents);
    const sum = chunks.reduce((a, b) => a + b, 0);
    expect(seen.at(-1)).toEqual({
      phase: "installing",
      downloaded: sum,
      total,
      percent: percents.at(-1),
    });
  });

  it("ignores events it does not know", () => {
    const progress: UpdateProgress = {
      phase: "downloading",
      downloaded: 5,
      total: 10,
      percent: 50,
    };
    expect(progressAfter(progress, { event: "Paused" } as unknown as DownloadEvent)).toBe(progress);
  });
});

function setUp(update: Partial<AvailableUpdate> | null | Error) {
  const notify = vi.fn();
  const log = { error: vi.fn() };
  const relaunch = vi.fn(() => Promise.resolve());
  const install = vi.fn<(onEvent?: (event: DownloadEvent) => void) => Promise<void>>();
  const offered: AvailableUpdate | null =
    update === null || update instanceof Error
      ? null
      : {
          currentVersion: "0.2.4",
          version: "0.3.0",
          date: null,
          body: "Исправления",
          installation: "user",
          downloadAndInstall: install,
          ...update,
        };
  const store = createUpdateStore({
    updater: {
      check: () => (update instanceof Error ? Promise.reject(update) : Promise.resolve(offered)),
      downloadAndInstall: () => Promise.reject(new Error("unused")),
    },
    process: { relaunch, exit: () => Promise.resolve() },
    openDownload: () => Promise.resolve(),
    notify,
    log,
  });
  return { store, notify, log, relaunch, install };
}

describe("update banner store", () => {
  it("offers a newer version; nothing for none or a failed check, which is logged", async () => {
    const newer = setUp({});
    await newer.store.check();
    expect(newer.store.getState().update?.version).toBe("0.3.0");

    const none = setUp(null);
    await none.store.check();
    expect(none.store.getState().update).toBeNull();

    const failing = setUp(new Error("offline"));
    await failing.store.check();
    expect(failing.store.getState().update).toBeNull();
    expect(failing.log.error).toHaveBeenCalledWith("Update check failed:", new Error("offline"));
  });

  it("installs with progress, then restarts", async () => {
    const { store, install, relaunch } = setUp({});
    await store.check();
    const states: unknown[] = [];
    store.subscribe(() => states.push({ ...store.getState(), update: undefined }));
    install.mockImplementation(async (onEvent) => {
      onEvent?.(started(200));
      onEvent?.(chunk(100));
      onEvent?.(finished);
    });
    await store.install();
    expect(states.map((state) => (state as { progress: UpdateProgress | null }).progress)).toEqual([
      null,
      { phase: "downloading", downloaded: 0, total: 200, percent: 0 },
      { phase: "downloading", downloaded: 100, total: 200, percent: 50 },
      { phase: "installing", downloaded: 100, total: 200, percent: 50 },
    ]);
    expect(relaunch).toHaveBeenCalledOnce();
    expect(store.getState().installing).toBe(true);
  });

  it.each([
    [
      "the error's message",
      new Error("signature verification failed"),
      "signature verification failed",
    ],
    [
      "the error itself without a message",
      "no update to version 0.3.0",
      "no update to version 0.3.0",
    ],
  ])("a failed installation shows %s and can be tried again", async (_case, error, shown) => {
    const { store, install, notify, relaunch } = setUp({});
    await store.check();
    install.mockRejectedValueOnce(error);
    await store.install();
    expect(notify).toHaveBeenCalledWith({
      title: "Не удалось обновить",
      description: shown,
      status: "error",
      duration: 6000,
    });
    expect(store.getState()).toMatchObject({ installing: false, progress: null, hidden: false });
    expect(relaunch).not.toHaveBeenCalled();
    install.mockResolvedValueOnce();
    await store.install();
    expect(relaunch).toHaveBeenCalledOnce();
  });

  it("is hidden when dismissed, and checks nothing in a browser", async () => {
    const { store } = setUp({});
    store.dismiss();
    expect(store.getState().hidden).toBe(true);
    const browser = createUpdateStore({
      updater: null,
      process: null,
      openDownload: () => Promise.resolve(),
      notify: vi.fn(),
      log: { error: vi.fn() },
    });
    await browser.check();
    expect(browser.getState().update).toBeNull();
  });
});
