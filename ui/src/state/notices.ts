// Notices: the transient messages of the window (toasts) as stores and components hand them
// on, and how a failure or a saved download is reported. The window shows them (window/notify).

export interface Toast {
  title: string;
  description?: string;
  status: "success" | "info" | "warning" | "error";
  /** Milliseconds. */
  duration: number;
}

export type Notify = (toast: Toast) => void;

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
