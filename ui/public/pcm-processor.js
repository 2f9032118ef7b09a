// Cuts the microphone into chunks of 1600 samples (100 ms at 16 kHz) of signed 16-bit
// little-endian PCM and posts each full chunk to the page, handing its buffer over instead of
// copying it. Runs on the audio rendering thread: no allocation but one buffer per chunk, no
// resampling (the audio context runs at 16 kHz).
const CHUNK_SAMPLES = 1600;

class PcmProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunk = new Int16Array(CHUNK_SAMPLES);
    this.filled = 0;
  }

  process(inputs) {
    const samples = inputs[0] && inputs[0][0];
    if (!samples) return true;
    for (let i = 0; i < samples.length; i++) {
      const clamped = Math.max(-1, Math.min(1, samples[i]));
      // Int16Array truncates toward zero: -1 → -32768, 1 → 32767.
      this.chunk[this.filled++] = clamped < 0 ? clamped * 32768 : clamped * 32767;
      if (this.filled === CHUNK_SAMPLES) {
        this.port.postMessage(this.chunk.buffer, [this.chunk.buffer]);
        this.chunk = new Int16Array(CHUNK_SAMPLES);
        this.filled = 0;
      }
    }
    return true;
  }
}

registerProcessor("pcm-processor", PcmProcessor);
