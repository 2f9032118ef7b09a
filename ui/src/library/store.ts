// The store's operations over the data folder: folders, files and label links one by one. The library's intents are built from them; callers outside
// the library never see them.
import type { LibraryPlatform } from "../platform/types";
import { createDataFolderConfig } from "./dataFolderConfig";
import { labelOperations } from "./labels";
import type { LibraryContext } from "./libraryContext";
import { recordingFileOperations } from "./recordingFiles";
import { recordingFolderOperations } from "./recordingFolders";
import type { Logger } from "./records";

export function createLibraryStore(platform: LibraryPlatform, log: Logger = console) {
  const config = createDataFolderConfig(platform);
  const context: LibraryContext = { platform, config, log };
  return {
    context,
    config,
    ...recordingFolderOperations(context),
    ...recordingFileOperations(context),
    ...labelOperations(context),
  };
}

export type LibraryStore = ReturnType<typeof createLibraryStore>;
