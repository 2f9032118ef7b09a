// The length of an audio file as its metadata tells it, read by a media element that loads only
// the metadata; its temporary address is released as soon as the metadata is there.

export function readMetadataDuration(file: Blob): Promise<number | null> {
  return new Promise((resolve) => {
    const audio = document.createElement("audio");
    const address = URL.createObjectURL(file);
    const finish = (seconds: number | null) => {
      URL.revokeObjectURL(address);
      audio.removeAttribute("src");
      resolve(seconds);
    };
    audio.preload = "metadata";
    audio.onloadedmetadata = () =>
      finish(Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : null);
    audio.onerror = () => finish(null);
    audio.src = address;
  });
}
