// Browser capture: the page's own media capture records the chosen input, several input channels
// mixed down to one, with pause and resume; the recording is handed on as a 16 kHz mono WAV file,
// or in its recorded form when that conversion fails.
import { createStore } from "../store";
import { notifyFailure, type Notify } from "../notices";
import {
  browserRecordingName,
  chooseRecordingType,
  mixDownDescription,
  mixDownGain,
} from "./browserCaptureRules";
import { startFailure, type Capture, type CaptureState } from "./capture";

export interface BrowserRecording {
  file: File;
  /** Seconds counted while recording, pauses left out. */
  duration: number;
  startTime: Date;
}

/** What browser capture needs of a media recorder. */
export type MediaRecorderLike = Pick<
  MediaRecorder,
  "ondataavailable" | "onstop" | "start" | "stop" | "pause" | "resume"
>;

export interface BrowserCaptureServices {
  /** The input to record: the live preview stream, or the selected input opened anew. */
  openInput(): Promise<MediaStream>;
  isTypeSupported(type: string): boolean;
  createRecorder(stream: MediaStream, mimeType: string): MediaRecorderLike;
  /** For the mix-down of several channels. */
  createAudioContext(): AudioContext;
  convertToWav(audio: Blob): Promise<Blob>;
  onRecordingComplete(recording: BrowserRecording): void;
  onRecordingStateChange(recording: boolean): void;
  notify: Notify;
  now(): Date;
  log: Pick<Console, "error">;
}

/** A chunk of recorded audio at least this often (milliseconds). */
const CHUNK_MS = 100;

interface Running {
  recorder: MediaRecorderLike;
  mixing: AudioContext | null;
  timer: ReturnType<typeof setInterval>;
}

/**
 * Sums the stream's channels into one, each at 0.7 / n, in a context of its own; the returned
 * stream carries the mix.
 */
function mixDown(context: AudioContext, input: MediaStream, channels: number): MediaStream {
  const source = context.createMediaStreamSource(input);
  const splitter = context.createChannelSplitter(channels);
  const merger = context.createChannelMerger(1);
  const destination = context.createMediaStreamDestination();
  source.connect(splitter);
  for (let channel = 0; channel < channels; channel++) {
    const gain = context.createGain();
    gain.gain.value = mixDownGain(channels);
    splitter.connect(gain, channel);
    gain.connect(merger, 0, 0);
  }
  merger.connect(destination);
  return destination.stream;
}

export function createBrowserCapture(services: BrowserCaptureServices): Capture {
  const { notify, log } = services;
  const store = createStore<CaptureState>({
    recording: false,
    paused: false,
    seconds: 0,
    levels: null,
  });
  let active = false;
  let running: Running | null = null;
  let counted = 0;

  async function finish(
    chunks: Blob[],
    type: string,
    startTime: Date,
    mixing: AudioContext | null,
  ) {
    const recorded = new Blob(chunks, { type });
    let file: File;
    try {
      const wav = await services.convertToWav(recorded);
      file = new File([wav], browserRecordingName(startTime, true), { type: "audio/wav" });
    } catch (error) {
      log.error("WAV conversion failed, keeping webm:", error);
      file = new File([recorded], browserRecordingName(startTime, false), { type });
    }
    services.onRecordingComplete({ file, duration: counted, startTime });
    void mixing?.close().catch(() => {});
  }

  async function start() {
    if (active) return;
    active = true;
    let mixing: AudioContext | null = null;
    try {
      const input = await services.openInput();
      const type = chooseRecordingType(services.isTypeSupported);
      const channels = input.getAudioTracks()[0]?.getSettings().channelCount ?? 1;
      let recorded = input;
      if (channels > 1) {
        mixing = services.createAudioContext();
        recorded = mixDown(mixing, input, channels);
        notify({
          title: "Микширование активно",
          description: mixDownDescription(channels),
          status: "info",
          duration: 2000,
        });
      }
      const recorder = services.createRecorder(recorded, type);
      const chunks: Blob[] = [];
      const startTime = services.now();
      const usedMixing = mixing;
      recorder.ondataavailable = (event) => {
        if (event.data.size > 0) chunks.push(event.data);
      };
      recorder.onstop = () => void finish(chunks, type, startTime, usedMixing);
      recorder.start(CHUNK_MS);
      counted = 0;
      const timer = setInterval(() => {
        if (!store.getState().paused) {
          counted += 1;
          store.setState({ seconds: counted });
        }
      }, 1000);
      running = { recorder, mixing, timer };
      store.setState({ recording: true, paused: false, seconds: 0 });
      services.onRecordingStateChange(true);
    } catch (error) {
      log.error("Recording error:", error);
      void mixing?.close().catch(() => {});
      active = false;
      store.setState({ recording: false, paused: false, seconds: 0 });
      services.onRecordingStateChange(false);
      notifyFailure(notify, "Ошибка записи", startFailure(error));
    }
  }

  async function stop() {
    const current = running;
    if (!current) return;
    running = null;
    active = false;
    clearInterval(current.timer);
    try {
      current.recorder.stop();
    } catch (error) {
      log.error("Recording error:", error);
    }
    store.setState({ recording: false, paused: false, seconds: 0 });
    services.onRecordingStateChange(false);
  }

  function pause() {
    if (!running || store.getState().paused) return;
    running.recorder.pause();
    store.setState({ paused: true });
  }

  function resume() {
    if (!running || !store.getState().paused) return;
    running.recorder.resume();
    store.setState({ paused: false });
  }

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    start,
    stop,
    pause,
    resume,
    isRecording: () => active,
  };
}
