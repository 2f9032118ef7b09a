import type { BaseDirOptions, FileSystemService } from "../platform/types";
import { utf8Prefix } from "./names";

/** The temporary file names at most this much of the target's name, so that it fits the limit. */
const NAME_PART_BYTES = 100;

/**
 * Writes `content` to `folder`/`fileName` through a hidden temporary file in the same folder that is
 * then renamed over the target, so a crash or a full disk never leaves a half-written file: the
 * target holds either its old content or the new one. `folder` "" means the base folder itself.
 */
export async function writeFileAtomically(
  fs: FileSystemService,
  folder: string,
  fileName: string,
  content: string | Uint8Array<ArrayBuffer>,
  options?: BaseDirOptions,
): Promise<void> {
  const inFolder = (name: string) => (folder === "" ? name : `${folder}/${name}`);
  const unique = `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;
  const temporary = inFolder(`.${utf8Prefix(fileName, NAME_PART_BYTES)}.${unique}.tmp`);
  try {
    if (typeof content === "string") await fs.writeTextFile(temporary, content, options);
    else await fs.writeFile(temporary, content, options);
    await fs.rename(temporary, inFolder(fileName), options);
  } catch (error) {
    await fs.remove(temporary, options).catch(() => undefined);
    throw error;
  }
}
