// The capture graph of a live session: the microphone, untouched by the browser's voice
// processing, resampled by a 16 kHz audio context into the worklet `pcm-processor`, whose
// chunks go to the page. The worklet's node feeds no output: nothing is played back.
import { STREAMING_SAMPLE_RATE } from "../../services/liveSession";

export const PCM_PROCESSOR = "pcm-processor";

/** The worklet's file at the root of the origin, its address tagged with the build. */
export function pcmProcessorUrl(): string {
  return `/${PCM_PROCESSOR}.js?v=${encodeURIComponent(`${__BUILD_REVISION__}-${__BUILD_TIME__}`)}`;
}

/** The default microphone without echo cancellation, noise suppression or gain control. */
export function openLiveMicrophone(): Promise<MediaStream> {
  return navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
  });
}

export interface LiveAudioGraph {
  /** Connects the microphone to the worklet; every full chunk goes to `onChunk`. */
  connect(onChunk: (chunk: ArrayBuffer) => void): void;
  /** Disconnects the microphone and the worklet and closes the context. */
  release(): Promise<void>;
}

export async function createLiveAudioGraph(stream: MediaStream): Promise<LiveAudioGraph> {
  const context = new AudioContext({ sampleRate: STREAMING_SAMPLE_RATE });
  try {
    await context.audioWorklet.addModule(pcmProcessorUrl());
    const node = new AudioWorkletNode(context, PCM_PROCESSOR);
    const source = context.createMediaStreamSource(stream);
    return {
      connect(onChunk) {
        node.port.onmessage = (event: MessageEvent<ArrayBuffer>) => onChunk(event.data);
        source.connect(node);
      },
      async release() {
        node.port.onmessage = null;
        source.disconnect();
        node.disconnect();
        await context.close();
      },
    };
  } catch (error) {
    await context.close().catch(() => {});
    throw error;
  }
}
