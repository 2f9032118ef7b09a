// Where toasts stand and how long they stay. They stand at the top right, clear of the controls
// of the card in use (copy, exports, the speaker panel's save). A toast under the pointer waits,
// so that it can be read, but only for a grace period past its time: a pointer resting there
// must not keep it over the window for good.
import type { Toast } from "../state/notices";

export const TOAST_POSITION = "top-right";
export const TOAST_HOVER_GRACE_MS = 3000;

/** The part of the window's toast function used here (Chakra's, or a stand-in). */
export interface ToastFunction {
  (options: Toast & { position: typeof TOAST_POSITION; isClosable: boolean }): string | number;
  close(id: string | number): void;
}

/** Shows the toast and closes it at the latest a grace period after its time, hovered or not. */
export function showToast(toast: ToastFunction, message: Toast): void {
  const id = toast({ ...message, position: TOAST_POSITION, isClosable: true });
  setTimeout(() => toast.close(id), message.duration + TOAST_HOVER_GRACE_MS);
}
