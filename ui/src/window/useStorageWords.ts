// The storage words for the data folder that the window shows now.
import { useStore } from "../state/store";
import { useServices } from "./services";
import { storageWords, type StorageWords } from "../state/storageWords";

export function useStorageWords(): StorageWords {
  const { dataFolder } = useServices();
  return storageWords(useStore(dataFolder, (state) => state.inGoogleDrive));
}
