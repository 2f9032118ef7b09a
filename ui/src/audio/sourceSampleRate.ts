// The sample rate an audio file was recorded at, read from its container: the format chunk of
// a WAV file, the first audio sample entry of an MP4/M4A file. The web view's audio engine
// decodes into the rate of its context, so a cut that must keep the recording's own rate
// decodes in a context of this rate.
import { audioTrackIn } from "./mp4AudioTrack";
import { findBox, fourCc } from "./mp4Boxes";
import { isWav, wavFormat } from "./wavFormat";

function mp4Rate(view: DataView): number | null {
  const moov = findBox(view, 0, view.byteLength, ["moov"]);
  return moov ? (audioTrackIn(view, moov)?.sampleRate ?? null) : null;
}

/** The recorded sample rate, or null when the container is not one of these or says none. */
export function sourceSampleRate(bytes: ArrayBuffer): number | null {
  const view = new DataView(bytes);
  if (view.byteLength < 12) return null;
  let rate: number | null = null;
  if (isWav(view)) rate = wavFormat(view)?.sampleRate ?? null;
  else if (fourCc(view, 4) === "ftyp") rate = mp4Rate(view);
  return rate !== null && rate > 0 ? rate : null;
}
