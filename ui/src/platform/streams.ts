// Files played by media elements straight from disk: the host serves the address for as long as
// the page keeps it.
import { hostCall } from "./hostCall";
import type { FileStreamService } from "./types";

export const streams: FileStreamService = {
  start: (path) => hostCall<string>("fs_stream_file", { path }),
  end: async (address) => {
    await hostCall("fs_stream_end", { address });
  },
};
