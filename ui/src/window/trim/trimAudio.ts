// The audio the trim dialog works on: played and outlined from the host's stream of the file,
// so that a long recording shows without being read whole; a WAV file's cut is copied from its
// range, other formats are read whole and decoded for a cut or an export.
import type { Library } from "../../library";
import { trimToWav } from "../../audio/audioConversion";
import { addressBytes, type ByteSource } from "../../audio/byteSource";
import { cutWavRange } from "../../audio/wavRangeCut";

export interface TrimAudio {
  /** Where the player reads the audio from. */
  address: string;
  /** The file, read piece by piece. */
  bytes: ByteSource;
  /** The whole file, read at the first call. */
  whole(): Promise<Blob>;
  /** Frees the address once the dialog has closed. */
  release(): void;
}

export async function openTrimAudio(
  recordings: Pick<Library["recordings"], "loadAudioAddress" | "loadAudioBlob">,
  recordingId: string,
  fileName: string,
): Promise<TrimAudio> {
  const { address, release } = await recordings.loadAudioAddress(recordingId, fileName);
  try {
    const bytes = await addressBytes(address);
    let whole: Promise<Blob> | null = null;
    return {
      address,
      bytes,
      whole() {
        whole ??= recordings.loadAudioBlob(recordingId, fileName);
        // A failed read is tried again at the next call.
        whole.catch(() => (whole = null));
        return whole;
      },
      release,
    };
  } catch (error) {
    release();
    throw error;
  }
}

/** The stretch from start to end as a WAV file, at the source's rate and channel count. */
export async function trimAudioToWav(audio: TrimAudio, startSeconds: number, endSeconds: number) {
  return (
    (await cutWavRange(audio.bytes, startSeconds, endSeconds)) ??
    trimToWav(await audio.whole(), startSeconds, endSeconds)
  );
}
