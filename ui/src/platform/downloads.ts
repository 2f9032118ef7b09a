// Saving data as a file of the user's downloads. In a browser the page starts a download of an
// in-memory address, released once the download has taken the data.

const RELEASE_AFTER_MS = 60_000;

export async function saveDownload(fileName: string, data: Blob): Promise<void> {
  const address = URL.createObjectURL(data);
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  link.style.display = "none";
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), RELEASE_AFTER_MS);
  }
}
