import type { LibraryPlatform } from "../platform/types";
import { writeFileAtomically } from "./atomicWrite";

/** No usable data folder is configured (never a failure of the file system). */
export class DataRootNotConfigured extends Error {
  constructor() {
    super("Data root has not been configured yet");
    this.name = "DataRootNotConfigured";
  }
}

export interface DataFolderConfig {
  dataRoot: string;
}

const CONFIG_FILE = "config.json";
const IN_CONFIG_FOLDER = { baseDir: "appConfig" } as const;

export function parseConfig(text: string): DataFolderConfig {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new DataRootNotConfigured();
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new DataRootNotConfigured();
  }
  const dataRoot = (value as Record<string, unknown>).dataRoot;
  if (typeof dataRoot !== "string" || dataRoot === "") throw new DataRootNotConfigured();
  return { dataRoot };
}

export function serializeConfig(config: DataFolderConfig): string {
  return JSON.stringify({ dataRoot: config.dataRoot }, null, 2);
}

/** The data folder operations over the host's services; the path is read anew on every call. */
export function createDataFolderConfig({ fs, path, dialog }: LibraryPlatform) {
  async function getDataRoot(): Promise<string> {
    if (!(await fs.exists(CONFIG_FILE, IN_CONFIG_FOLDER))) throw new DataRootNotConfigured();
    return parseConfig(await fs.readTextFile(CONFIG_FILE, IN_CONFIG_FOLDER)).dataRoot;
  }

  async function setDataRoot(folder: unknown): Promise<void> {
    if (typeof folder !== "string" || folder === "") {
      throw new Error("setDataRoot requires a non-empty path");
    }
    const configFolder = await path.appConfigDir();
    if (!(await fs.exists(configFolder))) await fs.mkdir(configFolder, { recursive: true });
    await writeFileAtomically(
      fs,
      "",
      CONFIG_FILE,
      serializeConfig({ dataRoot: folder }),
      IN_CONFIG_FOLDER,
    );
  }

  async function pickDataRoot(): Promise<string | undefined> {
    const selection = await dialog.open({
      directory: true,
      multiple: false,
      title: "Выберите папку для данных Orvane",
    });
    if (typeof selection === "string") return selection;
    if (selection && typeof selection.path === "string") return selection.path;
    return undefined;
  }

  /** Whether the configured data folder is there (false for an unmounted drive, a deleted one). */
  async function dataRootExists(): Promise<boolean> {
    return fs.exists(await getDataRoot());
  }

  return { getDataRoot, setDataRoot, pickDataRoot, dataRootExists };
}

export type DataFolderOperations = ReturnType<typeof createDataFolderConfig>;
