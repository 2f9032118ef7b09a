// WAV files for tests: silence or a tone of a given length, written the way the window's own
// encoder writes them (16-bit PCM, little-endian).

export function wavBytes(seconds: number, sampleRate = 8000, hertz = 0): Buffer {
  const frames = Math.round(seconds * sampleRate);
  const data = frames * 2;
  const wav = Buffer.alloc(44 + data);
  wav.write("RIFF", 0, "ascii");
  wav.writeUInt32LE(36 + data, 4);
  wav.write("WAVEfmt ", 8, "ascii");
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(sampleRate, 24);
  wav.writeUInt32LE(sampleRate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36, "ascii");
  wav.writeUInt32LE(data, 40);
  if (hertz > 0) {
    for (let i = 0; i < frames; i++) {
      wav.writeInt16LE(
        Math.round(8000 * Math.sin((2 * Math.PI * hertz * i) / sampleRate)),
        44 + i * 2,
      );
    }
  }
  return wav;
}
