// Toasts: every transient message of the window, at the bottom centre.
import { createStandaloneToast, useToast } from "@chakra-ui/react";
import { useCallback } from "react";
import { shortenForToast } from "./toastText";

export interface Toast {
  title: string;
  description?: string;
  status: "success" | "info" | "warning" | "error";
  /** Milliseconds. */
  duration: number;
}

export type Notify = (toast: Toast) => void;

/** The toast as shown: a short description, the full one in the log when it was cut. */
function shown(message: Toast): Toast {
  if (message.description === undefined) return message;
  const description = shortenForToast(message.description);
  if (description !== message.description) console.info(`${message.title}:`, message.description);
  return { ...message, description };
}

export function useNotify(): Notify {
  const toast = useToast();
  return useCallback(
    (message: Toast) => {
      toast({ ...shown(message), position: "bottom", isClosable: true });
    },
    [toast],
  );
}

const standalone = createStandaloneToast().toast;

/**
 * Toasts from outside components (the window's stores): shown by the same toast area as
 * useNotify's, which the window's theme provider renders.
 */
export const notifyAnywhere: Notify = (message) =>
  void standalone({ ...shown(message), position: "bottom", isClosable: true });

/** The error's message, or the error itself when it has none. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

/** Shows an error toast: the title, with the error's message under it when there is an error. */
export function notifyFailure(notify: Notify, title: string, error?: unknown): void {
  notify({
    title,
    ...(error === undefined ? {} : { description: messageOf(error) }),
    status: "error",
    duration: 5000,
  });
}

/**
 * The toast of a finished download: where the file was saved in the desktop window, or
 * `browserTitle` when the browser took the download and decides where it goes.
 */
export function notifySaved(notify: Notify, savedAt: string | null, browserTitle?: string): void {
  if (savedAt !== null) {
    notify({
      title: "Сохранено в загрузки",
      description: savedAt,
      status: "success",
      duration: 5000,
    });
  } else if (browserTitle !== undefined) {
    notify({ title: browserTitle, status: "success", duration: 2000 });
  }
}
