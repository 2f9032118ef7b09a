// What the audio conversion tests call inside Chromium.
export * from "../src/services/audioConversion";
export { encodeWav } from "../src/services/wavEncoding";
export { buildVoiceClip } from "../src/services/voiceSample";
export { waveformOutline } from "../src/services/waveformPeaks";
export { addressBytes, blobBytes, rangeRequest } from "../src/services/byteSource";
