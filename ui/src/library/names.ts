/** A recording, label or file name that cannot be used as one path component. */
export class InvalidNameError extends Error {
  constructor(name: string, reason: string) {
    super(`Invalid name ${JSON.stringify(name)}: ${reason}`);
    this.name = "InvalidNameError";
  }
}

export const PROJECTS_FOLDER = "Проекты";

/** What a file system allows for one path component, in bytes of UTF-8. */
export const COMPONENT_LIMIT_BYTES = 255;
/** A recording's transcript is named after it: the folder name plus ".txt" must fit. */
export const RECORDING_NAME_LIMIT_BYTES = COMPONENT_LIMIT_BYTES - ".txt".length;

export const utf8Length = (text: string) => new TextEncoder().encode(text).length;

/** A name longer than the file system takes for it; its message is shown to the user. */
export class NameTooLongError extends Error {
  constructor(bytes: number, limit: number) {
    super(`Слишком длинное имя: ${bytes} байт в UTF-8, допустимо не больше ${limit}`);
    this.name = "NameTooLongError";
  }
}

/** The longest start of `text`, in whole characters, that takes at most `maxBytes` of UTF-8. */
export function utf8Prefix(text: string, maxBytes: number): string {
  let prefix = "";
  let bytes = 0;
  for (const character of text) {
    bytes += utf8Length(character);
    if (bytes > maxBytes) break;
    prefix += character;
  }
  return prefix;
}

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
  const limit = kind === "recording" ? RECORDING_NAME_LIMIT_BYTES : COMPONENT_LIMIT_BYTES;
  const bytes = utf8Length(name);
  if (bytes > limit) throw new NameTooLongError(bytes, limit);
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
