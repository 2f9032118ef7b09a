// The multi-step flows over the store: reading the list, saving a new recording, renaming,
// deleting, attaching and detaching labels.
import type { labelOperations } from "./labels";
import type { LibraryContext } from "./libraryContext";
import { PROJECTS_FOLDER, recordingTimestamp } from "./names";
import type { NamedBlob, recordingFileOperations } from "./recordingFiles";
import { listFilesIn, type recordingFolderOperations } from "./recordingFolders";
import type {
  FileEntry,
  FolderEntry,
  LabelAssignment,
  LabelAssignments,
  RecordingEntry,
} from "./records";

type Store = ReturnType<typeof recordingFolderOperations> &
  ReturnType<typeof recordingFileOperations> &
  ReturnType<typeof labelOperations>;

export interface NewRecording {
  /** The user's name for it; blank or absent gives the timestamp of `startedAt`. */
  name?: string;
  /** When the recording began; the moment of saving when unknown. */
  startedAt?: Date;
  /** The folder that a capture-helper recording was made in (getRecordingFolderPath). */
  existingFolderId?: string;
  audio?: NamedBlob;
  duration?: number;
  transcript?: string;
}

export interface RecordingsList {
  entries: RecordingEntry[];
  /** Null when the assignments could not be read; the caller keeps its previous ones. */
  labelAssignments: LabelAssignments | null;
}

const isAudio = (file: FileEntry) =>
  file.name.startsWith("audio.") ||
  file.mimeType.startsWith("audio/") ||
  file.mimeType.startsWith("video/");

export function recordingFlows(context: LibraryContext, store: Store) {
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
   * recording (see createFolder). A capture-helper recording already lies in its own folder:
   * that folder is kept, and renamed when the user gave a name.
   */
  async function saveNewRecording(recording: NewRecording): Promise<string> {
    const wanted = recording.name?.trim() || recordingTimestamp(recording.startedAt ?? new Date());
    let id: string;
    if (recording.existingFolderId === undefined) {
      id = (await store.createFolder(wanted)).id;
    } else {
      id = recording.existingFolderId;
      if (recording.name?.trim() && wanted !== id) id = await moveToFreeName(id, wanted);
    }
    if (recording.audio) await store.saveAudioFile(id, recording.audio);
    if (recording.duration !== undefined) await store.saveDuration(id, recording.duration);
    if (recording.transcript !== undefined) {
      await store.saveTextFile(id, recording.transcript, `${id}.txt`);
    }
    return id;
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

  async function attachLabel(recordingId: string, recordingName: string, labelName: string) {
    const label =
      (await store.findLabel(labelName)) ?? (await store.createFolder(labelName, PROJECTS_FOLDER));
    return store.addLabelLink(recordingId, recordingName, label.id);
  }

  async function detachLabel(assignment: LabelAssignment) {
    return store.removeLabelLink(assignment.labelFolderId, assignment.shortcutId);
  }

  return {
    readRecordingsList,
    saveNewRecording,
    renameRecording,
    deleteRecording,
    attachLabel,
    detachLabel,
  };
}
