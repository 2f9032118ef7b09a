import { writeFileAtomically } from "./atomicWrite";
import { existingDataRoot, libraryPath, type LibraryContext } from "./libraryContext";
import { audioBlobMimeType } from "./mimeTypes";
import { checkComponent } from "./names";
import type { FileRef, RecordingMeta } from "./records";

/** An uploaded file: its own name and its bytes. */
export interface NamedBlob {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** audio. + the text after the last point of the name (the whole name without one), or webm. */
export function audioFileNameFor(uploadedName: string): string {
  const extension = uploadedName.slice(uploadedName.lastIndexOf(".") + 1);
  return checkComponent(`audio.${extension === "" ? "webm" : extension}`);
}

/** Where a player reads a recording's audio from, and what frees it once the player closes. */
export interface AudioAddress {
  address: string;
  release(): void;
}

const BASE64_SLICE = 8192;

function base64Of(bytes: Uint8Array): string {
  let characters = "";
  for (let start = 0; start < bytes.length; start += BASE64_SLICE) {
    characters += String.fromCharCode(...bytes.subarray(start, start + BASE64_SLICE));
  }
  return btoa(characters);
}

export function recordingFileOperations(context: LibraryContext) {
  const { fs } = context.platform;

  async function ensureRecordingFolder(recordingId: string): Promise<string> {
    await existingDataRoot(context);
    const folder = await libraryPath(context, recordingId);
    await fs.mkdir(folder, { recursive: true });
    return folder;
  }

  async function saveAudioFile(recordingId: string, file: NamedBlob): Promise<FileRef> {
    const name = audioFileNameFor(file.name);
    const folder = await ensureRecordingFolder(recordingId);
    const path = `${folder}/${name}`;
    await fs.writeFile(path, new Uint8Array(await file.arrayBuffer()));
    return { id: name, name, path };
  }

  async function replaceAudio(
    recordingId: string,
    blob: Blob,
    fileName: string,
    previousFileName?: string,
  ): Promise<FileRef> {
    const path = await libraryPath(context, recordingId, fileName);
    if (previousFileName !== undefined) checkComponent(previousFileName);
    // Written aside first: the new audio often replaces a file of the same name.
    const folder = await libraryPath(context, recordingId);
    await writeFileAtomically(fs, folder, fileName, new Uint8Array(await blob.arrayBuffer()));
    if (previousFileName !== undefined && previousFileName !== fileName) {
      const previous = await libraryPath(context, recordingId, previousFileName);
      if (await fs.exists(previous)) await fs.remove(previous);
    }
    return { id: fileName, name: fileName, path };
  }

  async function loadAudioBlob(recordingId: string, fileName: string): Promise<Blob> {
    const bytes = await fs.readFile(await libraryPath(context, recordingId, fileName));
    return new Blob([bytes], { type: audioBlobMimeType(fileName) });
  }

  async function loadAudioDataUrl(recordingId: string, fileName: string): Promise<string> {
    const bytes = await fs.readFile(await libraryPath(context, recordingId, fileName));
    return `data:${audioBlobMimeType(fileName)};base64,${base64Of(bytes)}`;
  }

  /**
   * An address the player reads the audio from, and its release once the player closes: a stream
   * of the file where the platform serves one, otherwise a data URL of the whole file.
   */
  async function loadAudioAddress(recordingId: string, fileName: string): Promise<AudioAddress> {
    const { streams } = context.platform;
    if (!streams) {
      return { address: await loadAudioDataUrl(recordingId, fileName), release: () => {} };
    }
    const address = await streams.start(await libraryPath(context, recordingId, fileName));
    return {
      address,
      release: () =>
        void streams.end(address).catch((error: unknown) => {
          context.log.error("Error ending an audio stream:", error);
        }),
    };
  }

  async function loadText(recordingId: string, fileName: string): Promise<string> {
    return fs.readTextFile(await libraryPath(context, recordingId, fileName));
  }

  async function saveTextFile(
    recordingId: string,
    text: string,
    fileName: string,
  ): Promise<FileRef> {
    checkComponent(fileName);
    const folder = await ensureRecordingFolder(recordingId);
    await writeFileAtomically(fs, folder, fileName, text);
    return { id: fileName, name: fileName, path: `${folder}/${fileName}` };
  }

  async function updateTextFile(
    recordingId: string,
    fileName: string,
    text: string,
  ): Promise<FileRef> {
    checkComponent(fileName);
    await writeFileAtomically(fs, await libraryPath(context, recordingId), fileName, text);
    return { id: fileName, name: fileName };
  }

  async function renameFileInFolder(
    recordingId: string,
    oldName: string,
    newName: string,
  ): Promise<FileRef> {
    const from = await libraryPath(context, recordingId, oldName);
    const to = await libraryPath(context, recordingId, newName);
    if (await fs.exists(from)) await fs.rename(from, to);
    return { id: newName, name: newName, path: to };
  }

  type MetaRead =
    | { state: "missing" }
    | { state: "read"; meta: RecordingMeta }
    | { state: "unreadable"; error: unknown };

  /** meta.json as an object, or why a file that exists cannot be read as one. */
  async function readMeta(path: string): Promise<MetaRead> {
    if (!(await fs.exists(path))) return { state: "missing" };
    try {
      const value: unknown = JSON.parse(await fs.readTextFile(path));
      if (typeof value === "object" && value !== null && !Array.isArray(value)) {
        return { state: "read", meta: value as RecordingMeta };
      }
      return { state: "unreadable", error: new Error("not a JSON object") };
    } catch (error) {
      return { state: "unreadable", error };
    }
  }

  async function loadDuration(recordingId: string): Promise<number | null> {
    const read = await readMeta(await libraryPath(context, recordingId, "meta.json")).catch(
      (error: unknown): MetaRead => ({ state: "unreadable", error }),
    );
    const duration = read.state === "read" ? read.meta.duration : undefined;
    return typeof duration === "number" && duration !== 0 ? duration : null;
  }

  /**
   * Keeps the other fields of meta.json. A file that exists but cannot be read is never
   * replaced: it is kept aside under a name of its own and a new one is written.
   */
  async function saveDuration(recordingId: string, seconds: number): Promise<void> {
    const folder = await libraryPath(context, recordingId);
    const path = `${folder}/meta.json`;
    const read = await readMeta(path);
    if (read.state === "unreadable") {
      const aside = `${path}.damaged-${Date.now()}`;
      await fs.rename(path, aside);
      context.log.warn(`meta.json of ${recordingId} cannot be read, kept as ${aside}:`, read.error);
    }
    const kept = read.state === "read" ? read.meta : {};
    await writeFileAtomically(
      fs,
      folder,
      "meta.json",
      JSON.stringify({ ...kept, duration: seconds }),
    );
  }

  return {
    saveAudioFile,
    replaceAudio,
    loadAudioBlob,
    loadAudioDataUrl,
    loadAudioAddress,
    loadText,
    saveTextFile,
    updateTextFile,
    renameFileInFolder,
    loadDuration,
    saveDuration,
  };
}
