// Which files the work column takes as audio: by type, or by the extension of the name.

export const ACCEPTED_AUDIO_TYPES: readonly string[] = [
  "audio/mpeg",
  "audio/mp3",
  "audio/wav",
  "audio/m4a",
  "audio/ogg",
  "audio/webm",
  "audio/webm;codecs=opus",
  "audio/ogg;codecs=opus",
  "video/mp4",
];

export const ACCEPTED_AUDIO_EXTENSIONS: readonly string[] = [
  "mp3",
  "wav",
  "m4a",
  "ogg",
  "webm",
  "mp4",
];

/** What the file chooser offers. */
export const FILE_CHOOSER_ACCEPT = "audio/*,video/mp4";

export function isAcceptedAudio(file: { name: string; type: string }): boolean {
  if (ACCEPTED_AUDIO_TYPES.includes(file.type)) return true;
  const extension = /\.([^.]+)$/.exec(file.name)?.[1]?.toLowerCase();
  return extension !== undefined && ACCEPTED_AUDIO_EXTENSIONS.includes(extension);
}
