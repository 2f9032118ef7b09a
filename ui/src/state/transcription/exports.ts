// The work column's copy and downloads: the current file and its transcript saved into the
// downloads, the transcript put on the clipboard; a failure is shown, not thrown.
import { notifyFailure, notifySaved } from "../notices";
import { transcriptDownloadName } from "./figures";
import type { SessionParts } from "./sessionParts";

export function createExports({ store, services }: SessionParts) {
  const { notify, log } = services;

  /** Runs a copy or download; a failure is shown, not thrown. */
  async function deliver(run: () => Promise<void>) {
    try {
      await run();
    } catch (error) {
      log.error("Copy or download failed:", error);
      notifyFailure(notify, "Ошибка", error);
    }
  }

  /** Saves into the downloads; the toast says where, or `browserTitle` in a browser. */
  function download(fileName: string, data: Blob, browserTitle: string) {
    return deliver(async () =>
      notifySaved(notify, await services.saveDownload(fileName, data), browserTitle),
    );
  }

  async function downloadCurrentFile() {
    const file = store.getState().currentFile;
    if (file) await download(file.name, file, "Скачивание началось");
  }

  async function copyTranscript() {
    const text = store.getState().transcriptText;
    await deliver(async () => {
      await services.copyText(text);
      notify({ title: "Скопировано в буфер обмена!", status: "success", duration: 2000 });
    });
  }

  async function downloadTranscript() {
    const text = new Blob([store.getState().transcriptText], { type: "text/plain;charset=utf-8" });
    await download(transcriptDownloadName(services.now()), text, "Скачано!");
  }

  return { downloadCurrentFile, copyTranscript, downloadTranscript };
}
