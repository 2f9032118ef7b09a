const LISTING_TYPES: Record<string, string> = {
  mp3: "audio/mp3",
  wav: "audio/wav",
  ogg: "audio/ogg",
  webm: "audio/webm",
  m4a: "audio/mp4",
  txt: "text/plain",
};

const BLOB_TYPES: Record<string, string> = {
  mp3: "audio/mpeg",
  wav: "audio/wav",
  ogg: "audio/ogg",
  webm: "audio/webm",
  m4a: "audio/mp4",
};

function extensionOf(fileName: string): string {
  const point = fileName.lastIndexOf(".");
  return point < 0 ? "" : fileName.slice(point + 1).toLowerCase();
}

/** The type shown in file listings. */
export function listingMimeType(fileName: string): string {
  return LISTING_TYPES[extensionOf(fileName)] ?? "application/octet-stream";
}

/** The type given to loaded audio (blobs and data URLs). */
export function audioBlobMimeType(fileName: string): string {
  return BLOB_TYPES[extensionOf(fileName)] ?? "audio/webm";
}
