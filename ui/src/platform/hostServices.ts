// The services the desktop host grants the page, in one place for the global handle.
import { dialog } from "./dialog";
import { fs } from "./fs";
import { path } from "./path";
import { process } from "./process";
import { secrets } from "./secrets";
import { shell } from "./shell";
import { updater } from "./updater";

export const hostServices = { fs, path, dialog, shell, updater, process, secrets };
