// The library's data folder as the window knows it: looked up once at start, chosen in the
// first-start dialog, or changed in the settings line (which reloads the window).
import { DataRootNotConfigured, type Library } from "../library";
import { createStore, type Store } from "./store";

export interface DataFolderState {
  dataRoot: string | null;
  /** The configured folder was not there at the look-up: the window offers to choose another. */
  unavailable: boolean;
  /** The first look-up is over (whatever it found). */
  lookedUp: boolean;
}

/** The folder operations that the data-folder dialog and line use. */
export type DataFolderOperations = Pick<Library["settings"], "pickDataRoot" | "setDataRoot">;

export interface DataFolderStore extends Store<DataFolderState> {
  folders: DataFolderOperations;
  lookUp(): Promise<void>;
  /** The first choice, stored by the dialog. */
  picked(path: string): void;
  /** A new folder, stored by the settings line: the window starts over on it. */
  changed(path: string): void;
}

const LIBRARY_UNAVAILABLE = "Library services are not available";

/** Stands in for the folder operations when the host granted no file services. */
const foldersUnavailable: DataFolderOperations = {
  pickDataRoot: () => Promise.reject(new Error(LIBRARY_UNAVAILABLE)),
  setDataRoot: () => Promise.reject(new Error(LIBRARY_UNAVAILABLE)),
};

function isNotConfigured(error: unknown): boolean {
  return (
    error instanceof DataRootNotConfigured ||
    (error as { name?: unknown } | null)?.name === "DataRootNotConfigured"
  );
}

/** `library` is null in a plain browser; `reload` starts the window over. */
export function createDataFolderStore(
  library: Library | null,
  reload: () => void,
): DataFolderStore {
  const store = createStore<DataFolderState>({
    dataRoot: null,
    unavailable: false,
    lookedUp: false,
  });
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    folders: library?.settings ?? foldersUnavailable,
    async lookUp() {
      if (library !== null) {
        try {
          const dataRoot = await library.settings.getDataRoot();
          const unavailable = !(await library.settings.dataRootExists());
          store.setState({ dataRoot, unavailable });
        } catch (error) {
          if (!isNotConfigured(error)) console.error("Failed to read data root:", error);
        }
      }
      store.setState({ lookedUp: true });
    },
    picked(path) {
      store.setState({ dataRoot: path, unavailable: false });
    },
    changed(path) {
      store.setState({ dataRoot: path, unavailable: false });
      reload();
    },
  };
}
