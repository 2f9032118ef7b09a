// Putting text on the clipboard. In the desktop window the web engine refuses the page's own
// clipboard, so the host writes it; in a browser the page's own clipboard does it.
import { hostCall } from "./hostCall";
import type { ClipboardService } from "./types";

export const hostClipboard: ClipboardService = {
  writeText: async (text) => void (await hostCall("clipboard_write_text", { text })),
};

export const browserClipboard: ClipboardService = {
  writeText: (text) => navigator.clipboard.writeText(text),
};
