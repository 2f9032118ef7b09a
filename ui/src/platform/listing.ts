// The library's recordings list read by the host in one call, instead of one call per folder,
// file and meta.json.
import { hostCall } from "./hostCall";
import type { LibraryListingService, RecordingsListing } from "./types";

export const listing: LibraryListingService = {
  listRecordings: (dataRoot) =>
    hostCall<RecordingsListing>("library_list_recordings", { path: dataRoot }),
};
