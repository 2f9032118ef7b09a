// The desktop host's side of the platform: the command bridge and the services built on it.
import { hostServiceAddresses, hostVersion, invoke, listen, ready } from "./bridge";
import { hostClipboard } from "./clipboard";
import { dialog } from "./dialog";
import { hostDownloads } from "./downloads";
import { fs } from "./fs";
import { listing } from "./listing";
import { path } from "./path";
import { process } from "./process";
import { recorder } from "./recorder";
import { secrets } from "./secrets";
import { shell } from "./shell";
import { streams } from "./streams";
import type { Platform } from "./types";
import { updater } from "./updater";

export function desktopPlatform(): Platform {
  return {
    mode: "desktop",
    host: {
      invoke: (command, args) => invoke(command, args),
      listen: (event, handler) => listen(event, handler),
      ready,
      fs,
      path,
      dialog,
      shell,
      listing,
      streams,
      updater,
      process,
      secrets,
      recorder,
      serviceAddresses: hostServiceAddresses(),
      version: hostVersion(),
    },
    clipboard: hostClipboard,
    downloads: hostDownloads,
  };
}
