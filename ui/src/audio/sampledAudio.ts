// Decoded sound as the conversion helpers pass it around: one array of float samples (−1..1)
// per channel, all of the same length, and the sample rate.

export interface SampledAudio {
  sampleRate: number;
  channels: Float32Array[];
}

export function frameCount(audio: SampledAudio): number {
  return audio.channels[0]?.length ?? 0;
}

export function durationSeconds(audio: SampledAudio): number {
  return audio.sampleRate > 0 ? frameCount(audio) / audio.sampleRate : 0;
}
