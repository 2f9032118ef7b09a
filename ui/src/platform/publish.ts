// Puts the desktop host's services on the page's global handle `window.__orvane`, for
// diagnostics and end-to-end tests; this adds nothing the page could not already call. The
// window itself never reads the handle: it gets its services from the platform object.
import type { Platform } from "./types";

export function publishPlatform(platform: Platform, page: object = globalThis): void {
  if (platform.host !== null) (page as { __orvane?: unknown }).__orvane = { ...platform.host };
}
