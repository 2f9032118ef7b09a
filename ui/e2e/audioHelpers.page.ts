// What the audio conversion tests call inside Chromium.
export * from "../src/audio/audioConversion";
export { encodeWav } from "../src/audio/wavEncoding";
export { buildVoiceClip } from "../src/services/voiceSample";
export { waveformOutline } from "../src/audio/waveformPeaks";
export { addressBytes, blobBytes, rangeRequest } from "../src/audio/byteSource";
