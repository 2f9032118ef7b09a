// The update banner's state: a newer version found by the host's updater, hidden by the user,
// or being downloaded and installed with its progress; after installation the application
// restarts into the new version.
import type { AvailableUpdate, DownloadEvent, ProcessService, UpdaterService } from "../platform";
import { messageOf, type Notify } from "./notices";
import { createStore, type Store } from "./store";

export interface UpdateProgress {
  phase: "downloading" | "installing";
  downloaded: number;
  /** Bytes announced by the server, or null. */
  total: number | null;
  percent: number;
}

export interface UpdateState {
  update: AvailableUpdate | null;
  /** Dismissed until the window is loaded again. */
  hidden: boolean;
  installing: boolean;
  progress: UpdateProgress | null;
}

export interface UpdateStore extends Store<UpdateState> {
  /** Asks the updater once; a newer version shows the banner. */
  check(): Promise<void>;
  dismiss(): void;
  /** Downloads and installs the offered version, then restarts into it. */
  install(): Promise<void>;
  /** Opens the download page in the browser (for installations that cannot update in place). */
  openDownload(): Promise<void>;
}

export interface UpdateStoreServices {
  /** Null in a plain browser: nothing is checked. */
  updater: UpdaterService | null;
  process: ProcessService | null;
  openDownload(): Promise<void>;
  notify: Notify;
  log: Pick<Console, "error">;
}

const NO_PROGRESS: UpdateProgress = {
  phase: "downloading",
  downloaded: 0,
  total: null,
  percent: 0,
};

/** The progress after one event of the download. */
export function progressAfter(
  progress: UpdateProgress | null,
  event: DownloadEvent,
): UpdateProgress | null {
  const current = progress ?? NO_PROGRESS;
  switch (event.event) {
    case "Started":
      return { ...NO_PROGRESS, total: event.data.contentLength };
    case "Progress": {
      const downloaded = current.downloaded + event.data.chunkLength;
      const percent = current.total
        ? Math.min(100, Math.round((downloaded / current.total) * 100))
        : 0;
      return { ...current, downloaded, percent };
    }
    case "Finished":
      return { ...current, phase: "installing" };
    default:
      return progress;
  }
}

export function createUpdateStore(services: UpdateStoreServices): UpdateStore {
  const store = createStore<UpdateState>({
    update: null,
    hidden: false,
    installing: false,
    progress: null,
  });
  const failed = (error: unknown) => {
    store.setState({ installing: false, progress: null });
    services.notify({
      title: "Не удалось обновить",
      description: messageOf(error),
      status: "error",
      duration: 6000,
    });
  };
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    async check() {
      if (services.updater === null) return;
      try {
        const update = await services.updater.check();
        if (update !== null) store.setState({ update });
      } catch (error) {
        services.log.error("Update check failed:", error);
      }
    },
    dismiss() {
      store.setState({ hidden: true });
    },
    async install() {
      const { update, installing } = store.getState();
      if (update === null || installing) return;
      store.setState({ installing: true, progress: null });
      try {
        await update.downloadAndInstall((event) =>
          store.setState((state) => ({ progress: progressAfter(state.progress, event) })),
        );
        await services.process?.relaunch();
      } catch (error) {
        failed(error);
      }
    },
    async openDownload() {
      try {
        await services.openDownload();
      } catch (error) {
        services.log.error("Opening the download failed:", error);
      }
    },
  };
}
