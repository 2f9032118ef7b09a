// Toasts: every transient message of the window, shown as toastShowing places and times them.
import { createStandaloneToast, useToast } from "@chakra-ui/react";
import { useCallback } from "react";
import type { Notify, Toast } from "../state/notices";
import { shortenForToast } from "./toastText";
import { showToast } from "./toastShowing";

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
      showToast(toast, shown(message));
    },
    [toast],
  );
}

const standalone = createStandaloneToast().toast;

/**
 * Toasts from outside components (the window's stores): shown by the same toast area as
 * useNotify's, which the window's theme provider renders.
 */
export const notifyAnywhere: Notify = (message) => showToast(standalone, shown(message));
