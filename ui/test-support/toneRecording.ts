// A long recording for benchmarks, made by ffmpeg: a 440 Hz tone as 48 kHz stereo AAC at
// 128 kb/s, the recorder's own format.
import { execFileSync } from "node:child_process";

export function makeToneRecording(path: string, seconds: number): void {
  execFileSync("ffmpeg", [
    ...["-v", "error", "-y", "-f", "lavfi"],
    ...["-i", `sine=frequency=440:duration=${seconds}:sample_rate=48000`],
    ...["-ac", "2", "-c:a", "aac", "-b:a", "128k", path],
  ]);
}
