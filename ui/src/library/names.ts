/** A recording, label or file name that cannot be used as one path component. */
export class InvalidNameError extends Error {
  constructor(name: string, reason: string) {
    super(`Invalid name ${JSON.stringify(name)}: ${reason}`);
    this.name = "InvalidNameError";
  }
}

export const PROJECTS_FOLDER = "Проекты";

/** Refuses a name that would not stay one component inside its folder. */
export function checkComponent(name: string): string {
  if (typeof name !== "string" || name === "") throw new InvalidNameError(String(name), "empty");
  if (name.includes("/")) throw new InvalidNameError(name, 'contains "/"');
  if (name.includes("\0")) throw new InvalidNameError(name, "contains a NUL character");
  if (name === "." || name === "..") throw new InvalidNameError(name, "not a name");
  return name;
}

/**
 * Checks a name that is about to become a recording or label folder: besides being one
 * component, it must not be hidden (listings skip names beginning with ".") and a recording
 * cannot be called like the projects folder.
 */
export function checkNewFolderName(name: string, kind: "recording" | "label"): string {
  checkComponent(name);
  if (name.startsWith(".")) throw new InvalidNameError(name, 'begins with "."');
  if (kind === "recording" && name === PROJECTS_FOLDER) {
    throw new InvalidNameError(name, "reserved for the projects folder");
  }
  return name;
}

/** The default recording name: local start time as 24.12.2024T12:00. */
export function recordingTimestamp(date: Date): string {
  const two = (value: number) => String(value).padStart(2, "0");
  return (
    `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()}` +
    `T${two(date.getHours())}:${two(date.getMinutes())}`
  );
}

/** Candidate names for a new recording whose wanted name may be taken: name, name (2), … */
export function* recordingNameCandidates(name: string): Generator<string> {
  yield name;
  for (let copy = 2; ; copy += 1) yield `${name} (${copy})`;
}
