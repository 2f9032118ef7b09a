// Putting text on the clipboard. In the desktop window the web engine refuses the page's own
// clipboard, so the host writes it; in a browser the page's own clipboard does it.
import { isDesktop } from "./bridge";
import { hostCall } from "./hostCall";

export async function copyText(text: string): Promise<void> {
  if (isDesktop()) await hostCall("clipboard_write_text", { text });
  else await navigator.clipboard.writeText(text);
}
