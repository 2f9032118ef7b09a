// Toast descriptions kept short: a long path loses its middle ("/home/anna/…/Созвон/audio.m4a"),
// a long text its middle too; the full text goes to the log.

const PATH_LIMIT = 64;
const TEXT_LIMIT = 240;
const ELLIPSIS = "…";

/** Absolute paths: a slash after the start, a blank, a quote or a colon, up to a blank or quote. */
const ABSOLUTE_PATH = /(?<=^|[\s"'«(:])\/[^\s"'»)]+/g;

/** The path with its middle folders left out, keeping its first folder and its last names. */
export function shortenPath(path: string, limit = PATH_LIMIT): string {
  if (path.length <= limit) return path;
  const names = path.split("/").filter((name) => name !== "");
  const head = `/${names[0] ?? ""}/${ELLIPSIS}`;
  let tail = "";
  for (let index = names.length - 1; index > 0; index -= 1) {
    const longer = `/${names[index]}${tail}`;
    if (tail !== "" && head.length + longer.length > limit) break;
    tail = longer;
  }
  const shortened = head + tail;
  return shortened.length <= limit ? shortened : middleEllipsis(shortened, limit);
}

/** The text with its middle left out when it is longer than `limit` characters. */
export function middleEllipsis(text: string, limit: number): string {
  const characters = [...text];
  if (characters.length <= limit) return text;
  const kept = limit - 1;
  const front = Math.ceil(kept / 2);
  return (
    characters.slice(0, front).join("") +
    ELLIPSIS +
    characters.slice(characters.length - (kept - front)).join("")
  );
}

/** A toast's description: paths shortened, the whole within TEXT_LIMIT characters. */
export function shortenForToast(text: string): string {
  return middleEllipsis(
    text.replace(ABSOLUTE_PATH, (path) => shortenPath(path)),
    TEXT_LIMIT,
  );
}
