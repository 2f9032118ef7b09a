// Calls of the host's services: the command bridge's rejection text becomes an Error whose
// message is that text, as the service interfaces promise.
import { invoke } from "./bridge";

export async function hostCall<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (error) {
    throw new Error(typeof error === "string" ? error : String(error));
  }
}
