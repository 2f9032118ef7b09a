// Pasting a huge text (hundreds of megabytes from the clipboard) into a field could run the
// window's process out of memory: such a paste is refused with a toast before any field sees it.
import type { Notify } from "../state/notices";

/** Characters: far above a key, a name or a transcript pasted for editing. */
export const MAX_PASTE_CHARS = 2_000_000;

/** Refuses pastes of more than MAX_PASTE_CHARS characters below `target`; returns the remover. */
export function guardPastes(
  target: Pick<Document, "addEventListener" | "removeEventListener">,
  notify: Notify,
) {
  const onPaste = (event: ClipboardEvent) => {
    const length = event.clipboardData?.getData("text/plain").length ?? 0;
    if (length <= MAX_PASTE_CHARS) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    notify({
      title: "Текст не вставлен",
      description: `В буфере обмена ${(length / 1e6).toFixed(1)} млн знаков, вставить можно не больше ${MAX_PASTE_CHARS / 1e6} млн.`,
      status: "error",
      duration: 5000,
    });
  };
  target.addEventListener("paste", onPaste as EventListener, true);
  return () => target.removeEventListener("paste", onPaste as EventListener, true);
}
