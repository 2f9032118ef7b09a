import * as nodePath from "node:path";
import type { PathService } from "../../src/platform/types";
import type { BaseFolders } from "./fileSystem";

export function createNodePathService(baseFolders: BaseFolders): PathService {
  return {
    homeDir: async () => baseFolders.home,
    appConfigDir: async () => baseFolders.appConfig,
    appDataDir: async () => baseFolders.appData,
    join: async (...parts) => nodePath.join(...parts),
    dirname: async (path) => nodePath.dirname(path),
    basename: async (path) => nodePath.basename(path),
  };
}
