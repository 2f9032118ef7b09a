// The recording library: the only way the user interface reaches stored data.
import type { LibraryPlatform } from "../platform/types";
import { createDataFolderConfig } from "./dataFolderConfig";
import { labelOperations } from "./labels";
import type { LibraryContext } from "./libraryContext";
import { recordingFileOperations } from "./recordingFiles";
import { recordingFlows } from "./recordingFlows";
import { recordingFolderOperations } from "./recordingFolders";
import type { Logger } from "./records";
import { speakerFileOperations } from "./speakerFiles";

export { DataRootNotConfigured, parseConfig, serializeConfig } from "./dataFolderConfig";
export { InvalidNameError, PROJECTS_FOLDER, recordingTimestamp } from "./names";
export { SpeakerDirectoryUnreadable } from "./speakerFiles";
export type * from "./records";
export type * from "./speakerDirectory";
export { companyId } from "./speakerDirectory";
export type { NewRecording, RecordingsList } from "./recordingFlows";

export function createLibrary(platform: LibraryPlatform, log: Logger = console) {
  const config = createDataFolderConfig(platform);
  const context: LibraryContext = { platform, config, log };
  const store = {
    ...recordingFolderOperations(context),
    ...recordingFileOperations(context),
    ...labelOperations(context),
  };
  return {
    ...config,
    ...store,
    ...speakerFileOperations(context),
    ...recordingFlows(context, store),
  };
}

export type Library = ReturnType<typeof createLibrary>;
