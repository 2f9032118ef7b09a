// Putting text on the clipboard. In a browser the page's own clipboard does it.

export async function copyText(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
}
