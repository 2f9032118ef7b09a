// Feeds the test environment's microphone (tools/with-test-env) with a 440 Hz tone, s16le mono,
// in real time: the pipe source has no clock of its own. Returns a function that stops feeding.
import { closeSync, constants, openSync, writeSync } from "node:fs";

export function feedMicrophone() {
  const fifo = openSync(
    process.env.ORVANE_TEST_MIC_FIFO,
    constants.O_WRONLY | constants.O_NONBLOCK,
  );
  const rate = Number(process.env.ORVANE_TEST_MIC_RATE);
  const startedAt = performance.now();
  let written = 0;
  const timer = setInterval(() => {
    const due = Math.floor(((performance.now() - startedAt) / 1000) * rate);
    const frames = due - written;
    if (frames <= 0) return;
    const chunk = Buffer.alloc(frames * 2);
    for (let i = 0; i < frames; i++) {
      const sample = Math.round(
        8000 * Math.sin((2 * Math.PI * 440 * (written + i)) / rate),
      );
      chunk.writeInt16LE(sample, i * 2);
    }
    written = due;
    try {
      writeSync(fifo, chunk);
    } catch {
      // nobody records: the FIFO is full, and the tone may skip
    }
  }, 10);
  return () => {
    clearInterval(timer);
    closeSync(fifo);
  };
}
