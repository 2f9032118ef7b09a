// Addresses behind the window's links.

export const MAKER_SITE_URL = "https://kelmor.com";
export const TRANSCRIPTION_SERVICE_DOMAIN = "assemblyai.com";
export const API_KEYS_PAGE_URL = "https://www.assemblyai.com/app/api-keys";
export const GOOGLE_DRIVE_DOWNLOAD_URL = "https://www.google.com/drive/download/";

/** The desktop build for download, on the maker's server (the page's own origin by default). */
export function desktopDownloadUrl(makerServerUrl: string): string {
  return `${makerServerUrl}/dist/latest.dmg`;
}
export const BLACKHOLE_SITE_URL = "https://existential.audio/blackhole/";
