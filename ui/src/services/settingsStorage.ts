// The web view's local storage, reached lazily so that modules load where there is none.

export function localSettings(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    // Some browsers throw on access when storage is disabled.
    return undefined;
  }
}
