// What the window needs from the desktop host, behind one small interface, so that the window
// runs the same in a plain browser (no host: nothing is called) and in the desktop window.
import { createLibrary, type Library } from "../library";
import type { Platform, RecorderService, SecretsService } from "../platform";

export type WindowMode = Platform["mode"];

export interface WindowHost {
  mode: WindowMode;
  recorder: RecorderService | null;
  secrets: SecretsService | null;
  library: Library | null;
}

export const browserHost: WindowHost = {
  mode: "browser",
  recorder: null,
  secrets: null,
  library: null,
};

/** Waits for the host's bridge in the desktop window; a failure to connect is logged. */
export async function connectWindowHost({ host }: Platform): Promise<WindowHost> {
  if (host === null) return browserHost;
  try {
    await host.ready();
  } catch (error) {
    console.error("Host bridge failed to connect:", error);
  }
  return {
    mode: "desktop",
    recorder: host.recorder,
    secrets: host.secrets,
    library: createLibrary(host),
  };
}
