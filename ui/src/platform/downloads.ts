// Saving data as a file of the user's downloads. In the desktop window the host writes it into
// the download folder (never over an existing file) and answers where: text is handed over
// whole, other data (audio) goes through the engine in pieces of the Blob itself; in a browser
// the page starts a download of an in-memory address, released once the download has taken the
// data, and the browser decides where it goes.
import { writeThroughEngine } from "./fs";
import { hostCall } from "./hostCall";
import type { DownloadsService } from "./types";

const RELEASE_AFTER_MS = 60_000;

export const hostDownloads: DownloadsService = {
  async save(fileName, data) {
    if (data.type.startsWith("text/")) {
      return hostCall<string>("downloads_save_text", { fileName, text: await data.text() });
    }
    const handle = await hostCall<string>("downloads_save_file_download", { fileName });
    return writeThroughEngine(handle, data.size, (offset, end) => data.slice(offset, end));
  },
};

export const browserDownloads: DownloadsService = {
  async save(fileName, data) {
    const address = URL.createObjectURL(data);
    const link = document.createElement("a");
    link.href = address;
    link.download = fileName;
    link.style.display = "none";
    document.body.append(link);
    try {
      link.click();
    } finally {
      link.remove();
      setTimeout(() => URL.revokeObjectURL(address), RELEASE_AFTER_MS);
    }
    return null;
  },
};
