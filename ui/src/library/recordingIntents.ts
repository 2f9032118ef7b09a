// What the window does with recordings: read the list, save a new one, make and finish a
// capture-helper recording in its own folder, rename, delete, reveal, cut, and read or write a
// recording's audio, transcript and duration.
import type { RecordingsListing } from "../platform/types";
import { assignmentsFrom } from "./labels";
import { createdTimeOf, existingDataRoot, projectsPath } from "./libraryContext";
import { checkComponent, checkNewFolderName, recordingTimestamp } from "./names";
import type { NamedBlob } from "./recordingFiles";
import { fileEntry, listFilesIn } from "./recordingFolders";
import type {
  FileEntry,
  FileRef,
  FolderEntry,
  LabelAssignment,
  LabelAssignments,
  RecordingEntry,
} from "./records";
import type { LibraryStore } from "./store";

/** What a finished recording brings along; each part is stored when present. */
interface RecordingContent {
  duration?: number;
  transcript?: string;
}

export interface NewRecording extends RecordingContent {
  /** The user's name for it; blank or absent gives the timestamp of `startedAt`. */
  name?: string;
  /** When the recording began; the moment of saving when unknown. */
  startedAt?: Date;
  audio?: NamedBlob;
}

/** The folder made for a capture-helper recording before it begins. */
export interface NativeRecordingFolder {
  id: string;
  /** Its absolute path, which the capture helper records into. */
  folder: string;
}

/** A capture-helper recording that has ended: its audio already lies in its folder. */
export interface FinishedNativeRecording extends RecordingContent {
  id: string;
  /** The user's name for it; the folder is renamed to it (or to a free variant of it). */
  name?: string;
}

export interface RecordingsList {
  entries: RecordingEntry[];
  /** Null when the assignments could not be read; the caller keeps its previous ones. */
  labelAssignments: LabelAssignments | null;
}

/** The audio file of a recording that was cut. */
export const CUT_AUDIO_NAME = "audio.wav";

const isAudio = (file: FileEntry) =>
  file.name.startsWith("audio.") ||
  file.mimeType.startsWith("audio/") ||
  file.mimeType.startsWith("video/");

/** The duration in meta.json's text: a non-zero number, else null (also for damaged text). */
function durationFromMetaText(text: string | null): number | null {
  if (text === null) return null;
  try {
    const duration = (JSON.parse(text) as { duration?: unknown } | null)?.duration;
    return typeof duration === "number" && duration !== 0 ? duration : null;
  } catch {
    return null;
  }
}

/** The list's entry of a recording folder, from its files and the text of its meta.json. */
function recordingEntry(folder: FolderEntry, files: FileEntry[], meta: string | null) {
  const transcript = files.find(
    (file) =>
      file.name === `${folder.id}.txt` ||
      file.name.includes("transcribe") ||
      file.name.includes("transcription"),
  );
  const entry: RecordingEntry = {
    id: folder.id,
    timestamp: folder.id,
    createdTime: folder.createdTime ?? 0,
    audioDuration: durationFromMetaText(meta),
  };
  const audio = files.find(isAudio);
  if (audio) entry.audio = audio;
  if (transcript) entry.transcription = transcript;
  return entry;
}

const newestFirst = (a: RecordingEntry, b: RecordingEntry) => b.createdTime - a.createdTime;

export function recordingIntents(store: LibraryStore) {
  const { context } = store;
  /** A read of the list begun ahead of the window's first request (see readRecordingsListAhead). */
  let readAhead: Promise<RecordingsList> | null = null;
  // The data folder is read once for the whole list: every folder's path comes from its listing.
  async function readRecording(folder: FolderEntry) {
    const files = await listFilesIn(context.platform.fs, folder.path);
    const hasMeta = files.some((file) => file.name === "meta.json");
    const meta = hasMeta
      ? await context.platform.fs.readTextFile(`${folder.path}/meta.json`).catch(() => null)
      : null;
    return recordingEntry(folder, files, meta);
  }

  /** Folder by folder through the file service. */
  async function readRecordingsOneByOne(): Promise<RecordingsList> {
    const folders = await store.listRecordingFolders();
    const read = await Promise.all(
      folders.map((folder) =>
        readRecording(folder).catch((error: unknown) => {
          context.log.error(`Error loading folder ${folder.name}:`, error);
          return null;
        }),
      ),
    );
    const entries = read.filter((entry): entry is RecordingEntry => entry !== null);
    let labelAssignments: LabelAssignments | null = null;
    try {
      labelAssignments = await store.loadLabelAssignments();
    } catch (error) {
      context.log.error("Error loading label assignments:", error);
    }
    return { entries: entries.sort(newestFirst), labelAssignments };
  }

  /** The same list from one answer of the listing service. */
  function recordingsFromListing(root: string, listing: RecordingsListing): RecordingsList {
    const entries: RecordingEntry[] = [];
    for (const listed of listing.folders) {
      if ("error" in listed) {
        context.log.error(`Error loading folder ${listed.name}:`, new Error(listed.error));
        continue;
      }
      const path = `${root}/${listed.name}`;
      entries.push(
        recordingEntry(
          { id: listed.name, name: listed.name, path, createdTime: createdTimeOf(listed.stat) },
          listed.files.map((file) => fileEntry(path, file.name, file.stat)),
          listed.meta,
        ),
      );
    }
    let labelAssignments: LabelAssignments | null = null;
    if (listing.labels) labelAssignments = assignmentsFrom(listing.labels);
    else context.log.error("Error loading label assignments:", new Error(listing.labelsError));
    return { entries: entries.sort(newestFirst), labelAssignments };
  }

  /**
   * Every recording of the data folder with its audio, transcript and duration, newest first,
   * and the label assignments. Folders that cannot be read are logged and left out.
   */
  async function readRecordingsList(): Promise<RecordingsList> {
    const early = readAhead;
    readAhead = null;
    if (early !== null) {
      try {
        return await early;
      } catch {
        // Read anew below: the folder may have been chosen since, and a failure is reported then.
      }
    }
    const root = await existingDataRoot(context);
    const { listing } = context.platform;
    if (listing === undefined) return readRecordingsOneByOne();
    return recordingsFromListing(root, await listing.listRecordings(root));
  }

  /**
   * Starts reading the list at once, for the window that is about to ask for it: the next
   * readRecordingsList answers with this read. Meant for the start, before anything can have
   * changed the library. Settles when the read is over, whatever it found.
   */
  function readRecordingsListAhead(): Promise<void> {
    readAhead ??= readRecordingsList();
    return readAhead.then(
      () => {},
      () => {},
    );
  }

  /**
   * Stores a new recording and returns its id. A new folder never reuses one that holds a
   * recording (see createFolder).
   */
  async function saveNewRecording(recording: NewRecording): Promise<string> {
    const wanted = recording.name?.trim() || recordingTimestamp(recording.startedAt ?? new Date());
    const id = (await store.createFolder(wanted)).id;
    if (recording.audio) await store.saveAudioFile(id, recording.audio);
    await saveContent(id, recording);
    return id;
  }

  /** Makes the folder, named by the start time, that the capture helper records into. */
  async function beginNativeRecording(startedAt: Date): Promise<NativeRecordingFolder> {
    const made = await store.createFolder(recordingTimestamp(startedAt));
    return { id: made.id, folder: made.path };
  }

  /**
   * Keeps a capture-helper recording in the folder it was made in, renamed when the user gave a
   * name, and stores what came with it; returns the recording's id.
   */
  async function finishNativeRecording(recording: FinishedNativeRecording): Promise<string> {
    checkComponent(recording.id);
    const wanted = recording.name?.trim();
    let id = recording.id;
    if (wanted && wanted !== id) id = await moveToFreeName(id, wanted);
    await saveContent(id, recording);
    return id;
  }

  async function saveContent(id: string, content: RecordingContent): Promise<void> {
    if (content.duration !== undefined) await store.saveDuration(id, content.duration);
    if (content.transcript !== undefined) {
      await store.saveTextFile(id, content.transcript, `${id}.txt`);
    }
  }

  /** Renames a recording folder to the first free name, chosen as for a new recording. */
  async function moveToFreeName(recordingId: string, wanted: string): Promise<string> {
    const target = await store.createFolder(wanted);
    // Just made and empty: removed without its contents so that nothing else can go with it.
    await context.platform.fs.remove(target.path);
    await store.renameRecordingFolder(recordingId, target.id);
    return target.id;
  }

  /**
   * Renames the folder, the transcript that carries the old name and the recording's label links
   * (given as its assignments) together: when any step fails, the steps done are undone in
   * reverse order and the error is passed on, so the old state stays and a retry can work. A
   * name that does not fit the file system is refused before anything changes.
   */
  async function renameRecording(
    entry: RecordingEntry,
    newName: string,
    labels: LabelAssignment[] = [],
  ): Promise<string> {
    checkNewFolderName(newName, "recording");
    const { fs } = context.platform;
    const undo: (() => Promise<unknown>)[] = [];
    try {
      const renamed = await store.renameRecordingFolder(entry.id, newName);
      undo.push(() => store.renameRecordingFolder(renamed.id, entry.id));
      const transcript = entry.transcription?.name;
      if (transcript !== undefined) {
        const newTranscript = `${renamed.id}.txt`;
        await store.renameFileInFolder(renamed.id, transcript, newTranscript);
        undo.push(() => store.renameFileInFolder(renamed.id, newTranscript, transcript));
      }
      for (const label of labels) {
        const link = await projectsPath(context, label.labelFolderId, renamed.id);
        if (await fs.exists(link)) continue;
        await store.addLabelLink(renamed.id, renamed.id, label.labelFolderId);
        undo.push(() => fs.remove(link));
      }
      // The old links point at the old folder name: they dangle now and go as links.
      for (const label of labels) {
        await fs.remove(await projectsPath(context, label.labelFolderId, label.shortcutId));
        undo.push(() => store.addLabelLink(entry.id, label.shortcutId, label.labelFolderId));
      }
      return renamed.id;
    } catch (error) {
      for (const step of undo.reverse()) {
        try {
          await step();
        } catch (undoError) {
          context.log.error("Error undoing a rename:", undoError);
        }
      }
      throw error;
    }
  }

  /** Removes every label link of the recording (failures logged), then the recording. */
  async function deleteRecording(recordingId: string, labels: LabelAssignment[] = []) {
    for (const label of labels) {
      try {
        await store.removeLabelLink(label.labelFolderId, label.shortcutId);
      } catch (error) {
        context.log.error(`Error removing label ${label.labelName}:`, error);
      }
    }
    return store.deleteEntry(recordingId);
  }

  /**
   * Replaces the recording's audio with a cut of it, stored as audio.wav with its length; the
   * transcript, which no longer matches, is deleted (a failure there is only logged). The new
   * audio is written aside and renamed over, so a failure leaves the old audio in place.
   */
  async function storeCut(entry: RecordingEntry, wav: Blob, seconds: number): Promise<FileRef> {
    const stored = await store.replaceAudio(entry.id, wav, CUT_AUDIO_NAME, entry.audio?.name);
    await store.saveDuration(entry.id, seconds);
    if (entry.transcription) {
      try {
        await store.deleteEntry(`${entry.id}/${checkComponent(entry.transcription.name)}`);
      } catch (error) {
        context.log.error("Error deleting the transcript of a cut recording:", error);
      }
    }
    return stored;
  }

  return {
    readRecordingsList,
    readRecordingsListAhead,
    saveNewRecording,
    beginNativeRecording,
    finishNativeRecording,
    renameRecording,
    deleteRecording,
    storeCut,
    revealFolder: store.revealFolder,
    loadAudioDataUrl: store.loadAudioDataUrl,
    loadAudioAddress: store.loadAudioAddress,
    loadAudioBlob: store.loadAudioBlob,
    replaceAudio: store.replaceAudio,
    loadText: store.loadText,
    saveTextFile: store.saveTextFile,
    updateTextFile: store.updateTextFile,
    loadDuration: store.loadDuration,
    saveDuration: store.saveDuration,
  };
}
