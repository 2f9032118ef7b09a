// The copy of the microphone that the live panel records while the words stream: WebM (Opus
// where the browser has it), a piece every second, joined into one piece of audio at the end.

export const RECORDER_TIMESLICE_MS = 1000;

export interface ParallelRecorder {
  /** Stops the recorder if it still runs and joins what it recorded; null when that fails. */
  finish(): Promise<Blob | null>;
}

export function recorderMimeType(isSupported: (type: string) => boolean): string {
  return isSupported("audio/webm;codecs=opus") ? "audio/webm;codecs=opus" : "audio/webm";
}

export function startParallelRecorder(stream: MediaStream): ParallelRecorder {
  const recorder = new MediaRecorder(stream, {
    mimeType: recorderMimeType((type) => MediaRecorder.isTypeSupported(type)),
  });
  const chunks: Blob[] = [];
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  recorder.start(RECORDER_TIMESLICE_MS);
  const joined = () => new Blob(chunks, { type: recorder.mimeType || "audio/webm" });
  return {
    async finish() {
      try {
        if (recorder.state !== "inactive") {
          await new Promise<void>((resolve, reject) => {
            recorder.onstop = () => resolve();
            recorder.onerror = (event) => reject(new Error(String(event.type)));
            recorder.stop();
          });
        }
        return joined();
      } catch {
        return null;
      }
    },
  };
}
