// Choosing the data folder: the first choice (the dialog) and a change (the settings line).
import type { DataFolderOperations } from "./dataFolder";

/** Asks for a folder and stores it; null when the user chose nothing. */
export async function chooseDataFolder(folders: DataFolderOperations): Promise<string | null> {
  const chosen = await folders.pickDataRoot();
  if (!chosen) return null;
  await folders.setDataRoot(chosen);
  return chosen;
}

/** Asks for a new folder; stores and returns it unless nothing or the current one was chosen. */
export async function changeDataFolder(
  folders: DataFolderOperations,
  currentPath: string,
): Promise<string | null> {
  const chosen = await folders.pickDataRoot();
  if (!chosen || chosen === currentPath) return null;
  await folders.setDataRoot(chosen);
  return chosen;
}
