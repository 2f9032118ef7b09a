import { writeFileAtomically } from "./atomicWrite";
import { dataRoot, libraryPath, type LibraryContext } from "./libraryContext";
import {
  addCompany,
  addSpeakers,
  editSpeaker,
  emptySpeakerDirectory,
  isRecordingSpeakerMeta,
  isSpeakerDirectory,
  recordEnrollmentCandidate,
  storeVoiceprint,
  type EnrollmentCandidate,
  type NewSpeaker,
  type RecordingSpeakerMeta,
  type SpeakerDirectory,
} from "./speakerDirectory";

const SPEAKERS_FILE = "speakers.json";
const RECORDING_SPEAKERS_FILE = "speakers.meta.json";
const CLOUD_STORAGE = "Library/CloudStorage";
const SHARED_DRIVE = "Shared drives/Kelmor audio records";

/** speakers.json exists but cannot be read as a directory; a change would lose the shared list. */
export class SpeakerDirectoryUnreadable extends Error {
  constructor(path: string, cause: unknown) {
    super(
      `speakers.json at ${path} cannot be read, so the change was not saved: ` +
        (cause instanceof Error ? cause.message : String(cause)),
    );
    this.name = "SpeakerDirectoryUnreadable";
  }
}

const pretty = (value: unknown) => JSON.stringify(value, null, 2);

function splitPath(path: string): [folder: string, name: string] {
  const slash = path.lastIndexOf("/");
  return [path.slice(0, slash), path.slice(slash + 1)];
}

export function speakerFileOperations(context: LibraryContext) {
  const { fs, path: paths } = context.platform;

  /** speakers.json of the team's shared drive when a Google Drive client syncs it, else null. */
  async function findSharedSpeakersPath(): Promise<string | null> {
    try {
      const cloudStorage = `${await paths.homeDir()}/${CLOUD_STORAGE}`;
      if (!(await fs.exists(cloudStorage))) return null;
      for (const entry of await fs.readDir(cloudStorage)) {
        if (!entry.isDirectory || !entry.name.startsWith("GoogleDrive-")) continue;
        const sharedFolder = `${cloudStorage}/${entry.name}/${SHARED_DRIVE}`;
        if (await fs.exists(sharedFolder)) return `${sharedFolder}/${SPEAKERS_FILE}`;
      }
      return null;
    } catch (error) {
      context.log.warn("findSharedSpeakersPath failed, falling back to local:", error);
      return null;
    }
  }

  async function speakersPath(): Promise<string> {
    return (await findSharedSpeakersPath()) ?? `${await dataRoot(context)}/${SPEAKERS_FILE}`;
  }

  /** The directory at `path`: empty when missing; a failure to read or parse is thrown. */
  async function readDirectoryAt(path: string): Promise<SpeakerDirectory> {
    if (!(await fs.exists(path))) return emptySpeakerDirectory();
    const value: unknown = JSON.parse(await fs.readTextFile(path));
    if (!isSpeakerDirectory(value)) throw new Error("это не список спикеров");
    return value;
  }

  /** The directory, or a failure that says why speakers.json cannot be read. */
  async function readSpeakerDirectory(): Promise<SpeakerDirectory> {
    const path = await speakersPath();
    try {
      return await readDirectoryAt(path);
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      throw new Error(`Список спикеров не прочитан (${path}): ${reason}`);
    }
  }

  /** The directory, or an empty one (with a log line) when speakers.json cannot be read. */
  async function loadSpeakerDirectory(): Promise<SpeakerDirectory> {
    const path = await speakersPath();
    try {
      return await readDirectoryAt(path);
    } catch (error) {
      context.log.error("Error reading speakers.json:", error);
      return emptySpeakerDirectory();
    }
  }

  async function writeDirectoryAt(path: string, directory: SpeakerDirectory): Promise<void> {
    const [folder, name] = splitPath(path);
    await writeFileAtomically(fs, folder, name, pretty(directory));
  }

  /** Refuses to replace a speakers.json that exists but cannot be read as a directory. */
  async function saveSpeakerDirectory(directory: SpeakerDirectory): Promise<void> {
    const path = await speakersPath();
    try {
      await readDirectoryAt(path);
    } catch (error) {
      throw new SpeakerDirectoryUnreadable(path, error);
    }
    await writeDirectoryAt(path, directory);
  }

  /**
   * Reads the directory just before changing it and writes the result to the same file. A file
   * that exists but cannot be read or parsed fails the change and stays as it is.
   */
  async function changeSpeakerDirectory(
    change: (directory: SpeakerDirectory) => SpeakerDirectory | null,
  ): Promise<SpeakerDirectory> {
    const path = await speakersPath();
    let current: SpeakerDirectory;
    try {
      current = await readDirectoryAt(path);
    } catch (error) {
      throw new SpeakerDirectoryUnreadable(path, error);
    }
    const changed = change(current);
    if (changed === null) return current;
    await writeDirectoryAt(path, changed);
    return changed;
  }

  async function loadRecordingSpeakerMeta(
    recordingId: string,
  ): Promise<RecordingSpeakerMeta | null> {
    const path = await libraryPath(context, recordingId, RECORDING_SPEAKERS_FILE);
    try {
      if (!(await fs.exists(path))) return null;
      const value: unknown = JSON.parse(await fs.readTextFile(path));
      if (!isRecordingSpeakerMeta(value)) throw new Error("not a speaker identification");
      return value;
    } catch (error) {
      context.log.error("Error reading speakers.meta.json:", error);
      return null;
    }
  }

  async function saveRecordingSpeakerMeta(recordingId: string, meta: RecordingSpeakerMeta) {
    const folder = await libraryPath(context, recordingId);
    const ordered = {
      version: meta.version,
      transcriptId: meta.transcriptId,
      identification: meta.identification,
      updatedAt: meta.updatedAt,
    };
    await writeFileAtomically(fs, folder, RECORDING_SPEAKERS_FILE, pretty(ordered));
  }

  return {
    findSharedSpeakersPath,
    readSpeakerDirectory,
    loadSpeakerDirectory,
    saveSpeakerDirectory,
    loadRecordingSpeakerMeta,
    saveRecordingSpeakerMeta,
    changeSpeakerDirectory,
    addSpeakers: (speakers: NewSpeaker[]) =>
      changeSpeakerDirectory((directory) => addSpeakers(directory, speakers)),
    editSpeaker: (edited: { name: string; role: string; company: string }) =>
      changeSpeakerDirectory((directory) => editSpeaker(directory, edited)),
    addCompany: (name: string) =>
      changeSpeakerDirectory((directory) => addCompany(directory, name)),
    recordEnrollmentCandidate: (speakerName: string, candidate: EnrollmentCandidate) =>
      changeSpeakerDirectory((directory) =>
        recordEnrollmentCandidate(directory, speakerName, candidate),
      ),
    storeVoiceprint: (speakerName: string, voiceprint: string) =>
      changeSpeakerDirectory((directory) => storeVoiceprint(directory, speakerName, voiceprint)),
  };
}
