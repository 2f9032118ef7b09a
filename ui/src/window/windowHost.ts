// What the window needs from the desktop host, behind one small interface, so that the window
// runs the same in a plain browser (no host: nothing is called) and in the desktop window.
import { createLibrary, type Library } from "../library";
import { invoke, isDesktop, listen, ready } from "../platform/bridge";
import type { LibraryPlatform } from "../platform/types";
import type { SecretStore } from "../services/secretStore";

export type WindowMode = "desktop" | "browser";

export interface WindowHost {
  mode: WindowMode;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Resolves with a function that stops listening. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  secrets: SecretStore | null;
  library: Library | null;
}

/** Services that platform modules put on the page's global handle `window.__orvane`. */
interface OrvaneGlobal extends Partial<LibraryPlatform> {
  secrets?: SecretStore;
}

const page = globalThis as typeof globalThis & { __orvane?: OrvaneGlobal };

export const browserHost: WindowHost = {
  mode: "browser",
  invoke: (command) => Promise.reject(`No host: ${command} is not available in a browser`),
  listen: () => Promise.resolve(() => {}),
  secrets: null,
  library: null,
};

/** Desktop when the host serves the page (its own URL scheme) or its bridge is present. */
export async function connectWindowHost(): Promise<WindowHost> {
  if (!isDesktop()) return browserHost;
  try {
    await ready();
  } catch (error) {
    console.error("Host bridge failed to connect:", error);
  }
  const { fs, path, dialog, shell, secrets } = page.__orvane ?? {};
  return {
    mode: "desktop",
    invoke: (command, args) => invoke(command, args),
    listen: (event, handler) => Promise.resolve(listen(event, handler)),
    secrets: secrets ?? null,
    library: fs && path && dialog && shell ? createLibrary({ fs, path, dialog, shell }) : null,
  };
}
