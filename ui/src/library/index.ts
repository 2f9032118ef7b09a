// The recording library: the only way the user interface reaches stored data. Its operations
// are grouped by what the window means to do: recordings, labels, speakers, and the data
// folder's settings.
import type { LibraryPlatform } from "../platform/types";
import { labelIntents } from "./labelIntents";
import { recordingIntents } from "./recordingIntents";
import type { Logger } from "./records";
import { speakerFileOperations } from "./speakerFiles";
import { createLibraryStore } from "./store";

export { DataRootNotConfigured, parseConfig, serializeConfig } from "./dataFolderConfig";
export {
  InvalidNameError,
  NameTooLongError,
  PROJECTS_FOLDER,
  RECORDING_NAME_LIMIT_BYTES,
  recordingTimestamp,
} from "./names";
export { SpeakerDirectoryUnreadable } from "./speakerFiles";
export { DataFolderUnavailable } from "./libraryContext";
export type * from "./records";
export type * from "./speakerDirectory";
export { companyId } from "./speakerDirectory";
export type {
  FinishedNativeRecording,
  NativeRecordingFolder,
  NewRecording,
  RecordingsList,
} from "./recordingIntents";
export type { AttachedLabel, CreatedLabel, LabelsAtStart } from "./labelIntents";

export function createLibrary(platform: LibraryPlatform, log: Logger = console) {
  const store = createLibraryStore(platform, log);
  return {
    recordings: recordingIntents(store),
    labels: labelIntents(store),
    speakers: speakerFileOperations(store.context),
    settings: store.config,
  };
}

export type Library = ReturnType<typeof createLibrary>;
