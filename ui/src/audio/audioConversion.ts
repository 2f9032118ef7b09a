// Decoding, resampling and cutting audio inside the window with the web view's audio engine;
// the WAV bytes are written by wavEncoding.
import { frameCount, type SampledAudio } from "./sampledAudio";
import { sourceSampleRate } from "./sourceSampleRate";
import { encodeWav } from "./wavEncoding";

export const INVALID_TRIM_RANGE = "Invalid trim range";
export const SPEECH_SAMPLE_RATE = 16_000;

type EncodedAudio = Blob | ArrayBuffer;

async function bytesOf(audio: EncodedAudio): Promise<ArrayBuffer> {
  return audio instanceof ArrayBuffer ? audio : await audio.arrayBuffer();
}

/** The rates an audio context can be made with. */
const CONTEXT_RATES = { lowest: 3000, highest: 384_000 };

/**
 * Decodes with a fresh audio context, closed afterwards whether decoding succeeded or not. The
 * engine resamples into the context's rate: `atSourceRate` makes the context at the rate the
 * file was recorded at, where its container tells it.
 */
async function decodeToBuffer(audio: EncodedAudio, atSourceRate = false): Promise<AudioBuffer> {
  const bytes = await bytesOf(audio);
  const rate = atSourceRate ? sourceSampleRate(bytes) : null;
  const usable = rate !== null && rate >= CONTEXT_RATES.lowest && rate <= CONTEXT_RATES.highest;
  const context = new AudioContext(usable ? { sampleRate: rate } : undefined);
  try {
    return await context.decodeAudioData(bytes);
  } finally {
    await context.close();
  }
}

function samplesOf(buffer: AudioBuffer): SampledAudio {
  const channels: Float32Array[] = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) channels.push(buffer.getChannelData(c));
  return { sampleRate: buffer.sampleRate, channels };
}

/** The decoded sound, at the rate the file was recorded at where its container tells it. */
export async function decodeAudio(audio: EncodedAudio): Promise<SampledAudio> {
  return samplesOf(await decodeToBuffer(audio, true));
}

/**
 * Renders the decoded sound offline into one channel at 16 kHz: the engine mixes the channels
 * down by its speaker rules (stereo: the average of left and right) and resamples.
 */
export async function toMono16kWav(audio: EncodedAudio): Promise<Blob> {
  const decoded = await decodeToBuffer(audio);
  const length = Math.max(1, Math.ceil(decoded.duration * SPEECH_SAMPLE_RATE));
  const offline = new OfflineAudioContext(1, length, SPEECH_SAMPLE_RATE);
  const source = offline.createBufferSource();
  source.buffer = decoded;
  source.connect(offline.destination);
  source.start(0);
  return encodeWav(samplesOf(await offline.startRendering()));
}

/** Frames from ⌊start × rate⌋ up to ⌊end × rate⌋ (exclusive, at most the length), copied. */
export function sliceAudio(audio: SampledAudio, startSeconds: number, endSeconds: number) {
  const first = Math.floor(startSeconds * audio.sampleRate);
  const last = Math.min(Math.floor(endSeconds * audio.sampleRate), frameCount(audio));
  if (!(last > first) || first < 0) throw new Error(INVALID_TRIM_RANGE);
  return {
    sampleRate: audio.sampleRate,
    channels: audio.channels.map((channel) => channel.slice(first, last)),
  } satisfies SampledAudio;
}

/** The stretch from start to end, at the source's rate and channel count. */
export async function trimToWav(audio: EncodedAudio, startSeconds: number, endSeconds: number) {
  return encodeWav(sliceAudio(await decodeAudio(audio), startSeconds, endSeconds));
}
