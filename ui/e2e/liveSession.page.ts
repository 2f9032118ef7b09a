// What the live session tests call inside Chromium.
export * from "../src/services/liveSession";

import type * as liveSession from "../src/services/liveSession";
declare global {
  interface Window {
    liveSession: typeof liveSession;
  }
}
