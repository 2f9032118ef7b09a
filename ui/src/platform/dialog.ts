// The host's folder and file dialog (choosing only; no save, message or confirm dialogs).
import { hostCall } from "./hostCall";
import type { DialogService, DialogSelection } from "./types";

export const dialog: DialogService = {
  open: (options) =>
    hostCall<DialogSelection>("dialog_open", {
      directory: options.directory ?? false,
      multiple: options.multiple ?? false,
      ...(options.title !== undefined ? { title: options.title } : {}),
    }),
};
