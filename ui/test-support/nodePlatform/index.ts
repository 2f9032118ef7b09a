import { mkdirSync } from "node:fs";
import * as nodePath from "node:path";
import type { DialogSelection, LibraryPlatform } from "../../src/platform/types";
import { createScriptedDialog, type ScriptedDialog } from "./dialog";
import { createNodeFileSystem } from "./fileSystem";
import { createNodePathService } from "./pathService";
import { createNodeShell, type NodeShell } from "./shell";

export interface NodePlatform extends LibraryPlatform {
  dialog: ScriptedDialog;
  shell: NodeShell;
}

/**
 * The platform services over node:fs and child_process, for a pretend user whose home folder is
 * `home`; the application's configuration and data folders lie below it, as on the desktop.
 */
export function createNodePlatform(
  home: string,
  dialogAnswers: DialogSelection[] = [],
): NodePlatform {
  const baseFolders = {
    home,
    appConfig: nodePath.join(home, ".config", "orvane"),
    appData: nodePath.join(home, ".local", "share", "orvane"),
  };
  mkdirSync(home, { recursive: true });
  return {
    fs: createNodeFileSystem(baseFolders),
    path: createNodePathService(baseFolders),
    dialog: createScriptedDialog(dialogAnswers),
    shell: createNodeShell(),
  };
}
