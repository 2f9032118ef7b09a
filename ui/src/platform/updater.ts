// The host's updater: the manifest check, and the download, signature check and installation
// of a newer version, with progress events.
import { listen } from "./bridge";
import { hostCall } from "./hostCall";
import type { AvailableUpdate, DownloadEvent, InstallationKind, UpdaterService } from "./types";

/** The host's event that carries the progress of a download. */
export const DOWNLOAD_PROGRESS_EVENT = "updater-download-progress";

interface UpdateRecord {
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  installation: InstallationKind;
}

async function downloadAndInstall(
  update: UpdateRecord,
  onEvent?: (event: DownloadEvent) => void,
): Promise<void> {
  const stop = listen<DownloadEvent>(DOWNLOAD_PROGRESS_EVENT, (event) => onEvent?.(event));
  try {
    await hostCall("updater_download_and_install", { version: update.version });
  } finally {
    stop();
  }
}

export const updater: UpdaterService = {
  async check() {
    const found = await hostCall<UpdateRecord | null>("updater_check");
    if (found === null) return null;
    const update: AvailableUpdate = {
      ...found,
      downloadAndInstall: (onEvent) => downloadAndInstall(found, onEvent),
    };
    return update;
  },
  downloadAndInstall: (update, onEvent) => downloadAndInstall(update, onEvent),
};
