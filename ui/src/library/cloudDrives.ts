// Where cloud-drive clients keep their synced folders on each system, below the home folder:
// the Google Drive folders (to tell whether the data folder is backed up by Google Drive) and
// the folders that hold the team's shared drives (to find the shared speaker list).
//
// A location is a path below home whose components may hold one "*", matching any run of
// characters within that component ("GoogleDrive-*" is one folder per signed-in account).
import type { FileSystemService, OperatingSystem } from "../platform/types";

interface DriveLocations {
  /** Folders whose content Google Drive syncs. */
  googleDrive: readonly string[];
  /** Folders that hold a Google account's shared drives, one folder per drive. */
  sharedDrives: readonly string[];
}

const LOCATIONS: Readonly<Record<OperatingSystem, DriveLocations>> = {
  // The Google Drive desktop client: ~/Library/CloudStorage/GoogleDrive-<account>/.
  macos: {
    googleDrive: ["Library/CloudStorage/GoogleDrive-*"],
    sharedDrives: ["Library/CloudStorage/GoogleDrive-*/Shared drives"],
  },
  // Insync keeps one folder per account with "Shared drives" beside the account's own drive;
  // rclone and google-drive-ocamlfuse mount the drive where the user says, commonly ~/GoogleDrive.
  linux: {
    googleDrive: [
      "Insync/*/Google Drive",
      "Insync/*/Shared drives",
      "GoogleDrive",
      "Google Drive",
      "google-drive",
      "gdrive",
    ],
    sharedDrives: [
      "Insync/*/Shared drives",
      "GoogleDrive/Shared drives",
      "Google Drive/Shared drives",
      "google-drive/Shared drives",
      "gdrive/Shared drives",
    ],
  },
};

function matches(pattern: string, name: string): boolean {
  const star = pattern.indexOf("*");
  if (star < 0) return pattern === name;
  const [before, after] = [pattern.slice(0, star), pattern.slice(star + 1)];
  return (
    name.length > before.length + after.length && name.startsWith(before) && name.endsWith(after)
  );
}

function components(path: string): string[] {
  return path.split("/").filter((part) => part !== "" && part !== ".");
}

/** Whether `folder` lies in (or is) a folder that Google Drive syncs on this system. */
export function isInGoogleDrive(folder: string, home: string, system: OperatingSystem): boolean {
  const homeParts = components(home);
  const parts = components(folder);
  if (parts.includes("..")) return false;
  if (homeParts.some((part, index) => parts[index] !== part)) return false;
  const below = parts.slice(homeParts.length);
  return LOCATIONS[system].googleDrive.some((location) => {
    const wanted = components(location);
    return (
      below.length >= wanted.length &&
      wanted.every((part, index) => matches(part, below[index] ?? ""))
    );
  });
}

/**
 * The existing folders of this system's locations that hold shared drives, in the order of the
 * locations and then of each folder's listing.
 */
export async function sharedDriveFolders(
  fs: Pick<FileSystemService, "exists" | "readDir">,
  home: string,
  system: OperatingSystem,
): Promise<string[]> {
  const found: string[] = [];
  for (const location of LOCATIONS[system].sharedDrives) {
    let folders = [home];
    for (const part of components(location)) {
      const next: string[] = [];
      for (const folder of folders) {
        if (!part.includes("*")) {
          if (await fs.exists(`${folder}/${part}`)) next.push(`${folder}/${part}`);
          continue;
        }
        if (!(await fs.exists(folder))) continue;
        for (const entry of await fs.readDir(folder)) {
          if (entry.isDirectory && matches(part, entry.name)) next.push(`${folder}/${entry.name}`);
        }
      }
      folders = next;
    }
    for (const folder of folders) if (!found.includes(folder)) found.push(folder);
  }
  return found;
}
