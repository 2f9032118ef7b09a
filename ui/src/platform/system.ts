// The operating system that the window speaks of: in the desktop window the one the host runs
// on (the host says so), in a plain browser the browser's own. Systems other than Linux are
// spoken of as macOS, the system the desktop build is made for.

export type OperatingSystem = "macos" | "linux";

interface BrowserIdentity {
  userAgent?: string;
  userAgentData?: { platform?: string };
}

/** The system the host names ("linux", "macos"), or null when it names none. */
export function namedSystem(name: unknown): OperatingSystem | null {
  return name === "linux" || name === "macos" ? name : null;
}

/** The browser's own system: Linux on a Linux desktop (not Android), macOS otherwise. */
export function browserSystem(identity: BrowserIdentity | undefined): OperatingSystem {
  const platform = identity?.userAgentData?.platform;
  if (platform !== undefined && platform !== "") return platform === "Linux" ? "linux" : "macos";
  const agent = identity?.userAgent ?? "";
  return /\b(Linux|X11)\b/.test(agent) && !/\bAndroid\b/.test(agent) ? "linux" : "macos";
}
