// What the window does with recordings: read the list, save a new one, make and finish a
// capture-helper recording in its own folder, rename, delete, reveal, cut, and read or write a
// recording's audio, transcript and duration.
import { checkComponent, recordingTimestamp } from "./names";
import type { NamedBlob } from "./recordingFiles";
import { listFilesIn } from "./recordingFolders";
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

export function recordingIntents(store: LibraryStore) {
  const { context } = store;
  // The data folder is read once for the whole list: every folder's path comes from its listing.
  async function readRecording(folder: FolderEntry) {
    const files = await listFilesIn(context.platform.fs, folder.path);
    const transcript = files.find(
      (file) =>
        file.name === `${folder.id}.txt` ||
        file.name.includes("transcribe") ||
        file.name.includes("transcription"),
    );
    const hasMeta = files.some((file) => file.name === "meta.json");
    const entry: RecordingEntry = {
      id: folder.id,
      timestamp: folder.id,
      createdTime: folder.createdTime ?? 0,
      audioDuration: hasMeta ? await durationFromMeta(`${folder.path}/meta.json`) : null,
    };
    const audio = files.find(isAudio);
    if (audio) entry.audio = audio;
    if (transcript) entry.transcription = transcript;
    return entry;
  }

  async function durationFromMeta(path: string): Promise<number | null> {
    try {
      const meta: unknown = JSON.parse(await context.platform.fs.readTextFile(path));
      const duration = (meta as { duration?: unknown } | null)?.duration;
      return typeof duration === "number" && duration !== 0 ? duration : null;
    } catch {
      return null;
    }
  }

  async function readRecordingsList(): Promise<RecordingsList> {
    const folders = await store.listRecordingFolders();
    const read = await Promise.all(
      folders.map((folder) =>
        readRecording(folder).catch((error: unknown) => {
          context.log.error(`Error loading folder ${folder.name}:`, error);
          return null;
        }),
      ),
    );
    const entries = read
      .filter((entry): entry is RecordingEntry => entry !== null)
      .sort((a, b) => b.createdTime - a.createdTime);
    let labelAssignments: LabelAssignments | null = null;
    try {
      labelAssignments = await store.loadLabelAssignments();
    } catch (error) {
      context.log.error("Error loading label assignments:", error);
    }
    return { entries, labelAssignments };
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
   * Renames the folder and the transcript that carries the old name, and moves the recording's
   * label links (given as its assignments) to the new name; a link that cannot be moved is
   * logged and does not undo the rename.
   */
  async function renameRecording(
    entry: RecordingEntry,
    newName: string,
    labels: LabelAssignment[] = [],
  ): Promise<string> {
    const renamed = await store.renameRecordingFolder(entry.id, newName);
    if (entry.transcription) {
      await store.renameFileInFolder(renamed.id, entry.transcription.name, `${renamed.id}.txt`);
    }
    for (const label of labels) {
      try {
        await store.moveLabelLink(label.labelFolderId, label.shortcutId, renamed.id);
      } catch (error) {
        context.log.error(`Error moving label ${label.labelName}:`, error);
      }
    }
    return renamed.id;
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
    saveNewRecording,
    beginNativeRecording,
    finishNativeRecording,
    renameRecording,
    deleteRecording,
    storeCut,
    revealFolder: store.revealFolder,
    loadAudioDataUrl: store.loadAudioDataUrl,
    loadAudioBlob: store.loadAudioBlob,
    replaceAudio: store.replaceAudio,
    loadText: store.loadText,
    saveTextFile: store.saveTextFile,
    updateTextFile: store.updateTextFile,
    loadDuration: store.loadDuration,
    saveDuration: store.saveDuration,
  };
}
