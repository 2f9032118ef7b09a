// How the window names the place where it keeps recordings: Google Drive only when the data
// folder lies in a folder that Google Drive syncs, otherwise the library, so that no text
// promises a cloud copy that does not exist.

export interface StorageWords {
  /** Toast title after the current file was stored as a recording. */
  audioSaved: string;
  /** Toast title after the transcript was stored. */
  transcriptSaved: string;
  /** Toast description after a recording was deleted. */
  deleted(timestamp: string): string;
  /** The current file's button that stores it. */
  saveFile: string;
  /** The line shown while the current file is being stored. */
  savingFile: string;
  /** The result card's button that stores the transcript. */
  saveTranscript: string;
}

const GOOGLE_DRIVE: StorageWords = {
  audioSaved: "Аудио сохранено в Google Drive",
  transcriptSaved: "Сохранено в Google Drive!",
  deleted: (timestamp) => `Запись "${timestamp}" удалена из Google Drive`,
  saveFile: "В Drive",
  savingFile: "Сохранение в Google Drive...",
  saveTranscript: "Сохранить в GDrive",
};

const LIBRARY: StorageWords = {
  audioSaved: "Аудио сохранено в библиотеку",
  transcriptSaved: "Сохранено в библиотеку!",
  deleted: (timestamp) => `Запись "${timestamp}" удалена из библиотеки`,
  saveFile: "В библиотеку",
  savingFile: "Сохранение в библиотеку...",
  saveTranscript: "Сохранить в библиотеку",
};

export function storageWords(inGoogleDrive: boolean): StorageWords {
  return inGoogleDrive ? GOOGLE_DRIVE : LIBRARY;
}
