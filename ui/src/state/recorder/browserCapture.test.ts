// Browser capture over a scripted input, media recorder and audio context: the mix-down graph,
// the timer with pauses, the finished file and its fallback, and failed starts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Toast } from "../notices";
import { createBrowserCapture, type BrowserRecording } from "./browserCapture";

function inputWith(channels: number): MediaStream {
  const track = { getSettings: () => ({ channelCount: channels }) };
  return { getAudioTracks: () => [track] } as unknown as MediaStream;
}

/** An audio context that records the mix-down graph: which gain feeds which merger input. */
function recordingContext() {
  const gains: number[] = [];
  const mergerInputs: number[] = [];
  const mixStream = { mix: true } as unknown as MediaStream;
  let closed = false;
  const node = () => ({ connect: vi.fn() });
  const context = {
    createMediaStreamSource: node,
    createChannelSplitter: node,
    createChannelMerger: node,
    createMediaStreamDestination: () => ({ ...node(), stream: mixStream }),
    createGain() {
      const gain = {
        gain: { value: 1 },
        connect: (_merger: unknown, _output: number, input: number) => {
          gains.push(gain.gain.value);
          mergerInputs.push(input);
        },
      };
      return gain;
    },
    close: async () => {
      closed = true;
    },
  } as unknown as AudioContext;
  return { context, gains, mergerInputs, mixStream, isClosed: () => closed };
}

interface Options {
  channels?: number;
  wav?: () => Promise<Blob>;
  types?: string[];
  openInput?: () => Promise<MediaStream>;
}

function setUp(options: Options = {}) {
  const graph = recordingContext();
  const recorded: { stream: MediaStream; type: string }[] = [];
  const completed: BrowserRecording[] = [];
  const states: boolean[] = [];
  const toasts: string[] = [];
  const errors: string[] = [];
  const recorder = {
    state: "inactive",
    ondataavailable: null as ((event: { data: Blob }) => void) | null,
    onstop: null as (() => void) | null,
    start: () => void (recorder.state = "recording"),
    pause: () => void (recorder.state = "paused"),
    resume: () => void (recorder.state = "recording"),
    stop() {
      recorder.ondataavailable?.({ data: new Blob([]) });
      recorder.ondataavailable?.({ data: new Blob(["opus"]) });
      recorder.onstop?.();
    },
  };
  const capture = createBrowserCapture({
    openInput: options.openInput ?? (async () => inputWith(options.channels ?? 1)),
    isTypeSupported: (type) => (options.types ?? ["audio/webm"]).includes(type),
    createRecorder: (stream, type) => {
      recorded.push({ stream, type });
      return recorder as unknown as MediaRecorder;
    },
    createAudioContext: () => graph.context,
    convertToWav: options.wav ?? (async () => new Blob(["RIFF"], { type: "audio/wav" })),
    onRecordingComplete: (recording) => completed.push(recording),
    onRecordingStateChange: (recording) => states.push(recording),
    notify: (toast: Toast) => toasts.push(`${toast.title}: ${toast.description}`),
    now: () => new Date(2026, 4, 26, 13, 34, 5),
    log: { error: (message: string) => errors.push(message) },
  });
  return { capture, graph, recorded, completed, states, toasts, errors, recorder };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("browser capture", () => {
  it("mixes a two-channel input down at 0.35 each, counts time without pauses, and hands on a WAV", async () => {
    const { capture, graph, recorded, completed, states, toasts, recorder } = setUp({
      channels: 2,
    });
    await capture.start();
    expect(graph.gains).toEqual([0.35, 0.35]);
    expect(graph.mergerInputs).toEqual([0, 0]);
    expect(recorded).toEqual([{ stream: graph.mixStream, type: "audio/webm" }]);
    expect(toasts).toEqual(["Микширование активно: 2 каналов → моно"]);
    expect(capture.getState()).toMatchObject({ recording: true, paused: false });
    expect(capture.isRecording()).toBe(true);

    await vi.advanceTimersByTimeAsync(2000);
    capture.pause!();
    expect(recorder.state).toBe("paused");
    expect(capture.getState()).toMatchObject({ paused: true, seconds: 2 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(capture.getState().seconds).toBe(2);
    capture.resume!();
    await vi.advanceTimersByTimeAsync(1000);
    expect(capture.getState().seconds).toBe(3);

    await capture.stop();
    expect(capture.getState()).toMatchObject({ recording: false, paused: false, seconds: 0 });
    await vi.waitFor(() => expect(completed).toHaveLength(1));
    const [done] = completed;
    expect(done!.file.name).toBe("26.05.2026T13:34.wav");
    expect(done!.file.type).toBe("audio/wav");
    expect(done!.duration).toBe(3);
    expect(states).toEqual([true, false]);
    expect(graph.isClosed()).toBe(true);
  });

  it("keeps the recorded form when the conversion fails; a one-channel input is recorded as it is", async () => {
    const { capture, recorded, completed, errors, toasts } = setUp({
      wav: async () => {
        throw new Error("cannot decode");
      },
      types: ["audio/webm;codecs=opus", "audio/webm"],
    });
    await capture.start();
    expect(recorded[0]!.type).toBe("audio/webm;codecs=opus");
    expect(toasts).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    await capture.stop();
    await vi.waitFor(() => expect(completed).toHaveLength(1));
    expect(completed[0]!.file.name).toBe("26.05.2026T13:34.webm");
    expect(completed[0]!.file.type).toBe("audio/webm;codecs=opus");
    expect(await completed[0]!.file.text()).toBe("opus");
    expect(errors).toContain("WAV conversion failed, keeping webm:");
  });

  it.each<[string, Options, string]>([
    [
      "no supported recording type",
      { types: [] },
      "Ошибка записи: Браузер не поддерживает запись аудио",
    ],
    [
      "a refused microphone",
      {
        openInput: async () => {
          throw new Error("Permission denied");
        },
      },
      "Ошибка записи: Доступ к микрофону запрещен",
    ],
  ])("a failed start (%s) shows its error and records nothing", async (_case, options, toast) => {
    const { capture, toasts, states, recorded } = setUp(options);
    await capture.start();
    expect(capture.isRecording()).toBe(false);
    expect(capture.getState().recording).toBe(false);
    expect(toasts).toEqual([toast]);
    expect(states).toEqual([false]);
    expect(recorded).toEqual([]);
  });
});
