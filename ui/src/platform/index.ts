// The platform that the page runs on: the desktop host when it serves the page (its own URL
// scheme) or its bridge is present, else a plain browser, where no host service exists.
import { isDesktop } from "./bridge";
import { browserClipboard } from "./clipboard";
import { desktopPlatform } from "./desktop";
import { browserDownloads } from "./downloads";
import type { Platform } from "./types";

export type * from "./types";

export const platform: Platform = isDesktop()
  ? desktopPlatform()
  : { mode: "browser", host: null, clipboard: browserClipboard, downloads: browserDownloads };
