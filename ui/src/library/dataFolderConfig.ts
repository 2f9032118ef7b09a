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
  /** The folder of the shared speaker list, when the user pointed Orvane at one. */
  sharedSpeakersFolder?: string;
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
  const { dataRoot, sharedSpeakersFolder } = value as Record<string, unknown>;
  if (typeof dataRoot !== "string" || dataRoot === "") throw new DataRootNotConfigured();
  return typeof sharedSpeakersFolder === "string" && sharedSpeakersFolder !== ""
    ? { dataRoot, sharedSpeakersFolder }
    : { dataRoot };
}

export function serializeConfig(config: DataFolderConfig): string {
  const { dataRoot, sharedSpeakersFolder } = config;
  return JSON.stringify(
    sharedSpeakersFolder ? { dataRoot, sharedSpeakersFolder } : { dataRoot },
    null,
    2,
  );
}

/** The data folder operations over the host's services; the path is read anew on every call. */
export function createDataFolderConfig({ fs, path, dialog }: LibraryPlatform) {
  async function readConfig(): Promise<DataFolderConfig> {
    if (!(await fs.exists(CONFIG_FILE, IN_CONFIG_FOLDER))) throw new DataRootNotConfigured();
    return parseConfig(await fs.readTextFile(CONFIG_FILE, IN_CONFIG_FOLDER));
  }

  async function writeConfig(config: DataFolderConfig): Promise<void> {
    const configFolder = await path.appConfigDir();
    if (!(await fs.exists(configFolder))) await fs.mkdir(configFolder, { recursive: true });
    await writeFileAtomically(fs, "", CONFIG_FILE, serializeConfig(config), IN_CONFIG_FOLDER);
  }

  async function getDataRoot(): Promise<string> {
    return (await readConfig()).dataRoot;
  }

  /** Stores the data folder; a shared speaker folder already set stays. */
  async function setDataRoot(folder: unknown): Promise<void> {
    if (typeof folder !== "string" || folder === "") {
      throw new Error("setDataRoot requires a non-empty path");
    }
    const kept = await readConfig().catch(() => null);
    await writeConfig({ ...kept, dataRoot: folder });
  }

  /** The folder of the shared speaker list that the user set, or null. */
  async function getSharedSpeakersFolder(): Promise<string | null> {
    return (await readConfig()).sharedSpeakersFolder ?? null;
  }

  /** Sets (or with null clears) the shared speaker list's folder, beside the data folder. */
  async function setSharedSpeakersFolder(folder: string | null): Promise<void> {
    const { dataRoot } = await readConfig();
    await writeConfig(folder ? { dataRoot, sharedSpeakersFolder: folder } : { dataRoot });
  }

  async function pickFolder(title: string): Promise<string | undefined> {
    const selection = await dialog.open({ directory: true, multiple: false, title });
    if (typeof selection === "string") return selection;
    if (selection && typeof selection.path === "string") return selection.path;
    return undefined;
  }

  const pickDataRoot = () => pickFolder("Выберите папку для данных Orvane");
  const pickSharedSpeakersFolder = () => pickFolder("Выберите общую папку списка спикеров");

  /** Whether the configured data folder is there (false for an unmounted drive, a deleted one). */
  async function dataRootExists(): Promise<boolean> {
    return fs.exists(await getDataRoot());
  }

  return {
    getDataRoot,
    setDataRoot,
    pickDataRoot,
    dataRootExists,
    getSharedSpeakersFolder,
    setSharedSpeakersFolder,
    pickSharedSpeakersFolder,
  };
}

export type DataFolderOperations = ReturnType<typeof createDataFolderConfig>;
