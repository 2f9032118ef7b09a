// The web view's local storage, where the window keeps its settings. Reached lazily so that
// modules load where there is none; the window passes it to what reads and writes settings.

/** What the settings code needs of local storage. */
export type SettingsStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export function localSettings(): SettingsStorage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    // Some browsers throw on access when storage is disabled.
    return undefined;
  }
}
