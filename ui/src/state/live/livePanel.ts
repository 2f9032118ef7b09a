// The live panel's store: a streaming session with the running text, and beside it a recorded
// copy of the microphone, which is delivered with the live transcript when the session ends —
// also when the service failed, since the recording does not depend on it. On stop the service
// is given the time to finish the turn in progress ("finishing"): turns that arrive then are
// part of the delivered transcript.
import type { LiveAudioGraph } from "./liveAudioGraph";
import type { LiveSession, LiveSessionCallbacks, LiveTurn } from "../../services/liveSession";
import { createStore, type Store } from "../store";
import { messageOf, type Notify } from "../notices";
import type { ParallelRecorder } from "./parallelRecorder";

export type LiveStatus = "idle" | "connecting" | "recording" | "stopping" | "finishing";

export interface LivePanelState {
  status: LiveStatus;
  /** The phrase in progress. */
  partialText: string;
  finals: LiveTurn[];
}

export interface CompletedLiveSession {
  file: File;
  /** Seconds, a fraction. */
  duration: number;
  startTime: Date;
  transcript: string;
}

export interface LivePanelServices {
  hasApiKey(): boolean;
  openMicrophone(): Promise<MediaStream>;
  startRecorder(stream: MediaStream): ParallelRecorder;
  createAudioGraph(stream: MediaStream): Promise<LiveAudioGraph>;
  openSession(callbacks: LiveSessionCallbacks): Promise<LiveSession>;
  toWav(audio: Blob): Promise<Blob>;
  onComplete(session: CompletedLiveSession): void;
  notify: Notify;
  now(): Date;
  log: Pick<Console, "error">;
}

export interface LivePanel extends Store<LivePanelState> {
  start(): Promise<void>;
  stop(): Promise<void>;
  /** Releases everything without delivering anything (the panel is gone). */
  dispose(): void;
}

/**
 * The finals with one more final turn: a turn the service has already ended (same `turnOrder`)
 * is replaced by the later text, unless the earlier one is formatted and the later is not.
 */
export function withFinal(finals: readonly LiveTurn[], turn: LiveTurn): LiveTurn[] {
  const same =
    turn.turnOrder === undefined ? -1 : finals.findIndex((f) => f.turnOrder === turn.turnOrder);
  if (same < 0) return [...finals, turn];
  if (finals[same]!.formatted && !turn.formatted) return [...finals];
  return finals.map((final, index) => (index === same ? turn : final));
}

/** The finished phrases joined with single blanks. */
export function liveTranscript(finals: readonly LiveTurn[]): string {
  return finals
    .map((turn) => turn.text)
    .join(" ")
    .trim();
}

interface Running {
  stream: MediaStream | null;
  recorder: ParallelRecorder | null;
  graph: LiveAudioGraph | null;
  session: LiveSession | null;
  startTime: Date;
}

export function createLivePanel(services: LivePanelServices): LivePanel {
  const store = createStore<LivePanelState>({ status: "idle", partialText: "", finals: [] });
  const { notify, log } = services;
  let running: Running | null = null;

  /** Disconnects the graph, closes its context and stops the microphone: no more audio. */
  async function releaseCapture(taken: Running) {
    const { graph, stream } = taken;
    taken.graph = null;
    taken.stream = null;
    taken.recorder = null;
    if (graph) await graph.release().catch((error: unknown) => log.error(error));
    stream?.getTracks().forEach((track) => track.stop());
  }

  /** Releases the capture, then ends the session; resolves when the service has finished. */
  async function release(taken: Running) {
    await releaseCapture(taken);
    const session = taken.session;
    taken.session = null;
    await session?.stop().catch((error: unknown) => log.error(error));
  }

  const callbacks = (owner: Running): LiveSessionCallbacks => {
    const current = () => running === owner;
    return {
      onConnected: () => {
        if (current() && store.getState().status === "connecting") {
          store.setState({ status: "recording" });
        }
      },
      onPartial: (text) => {
        if (current()) store.setState({ partialText: text });
      },
      onFinal: (turn) => {
        if (!current() || turn.text.trim() === "") return;
        store.setState((state) => ({ finals: withFinal(state.finals, turn), partialText: "" }));
      },
      onError: (error) => {
        if (!current()) return;
        log.error("Streaming error:", error);
        notify({
          title: "Ошибка стриминга",
          description: error.message,
          status: "error",
          duration: 5000,
        });
        void stop();
      },
    };
  };

  async function start() {
    if (store.getState().status !== "idle") return;
    if (!services.hasApiKey()) {
      notify({
        title: "API ключ не настроен",
        description: "Введите ключ AssemblyAI в настройках приложения",
        status: "error",
        duration: 4000,
      });
      return;
    }
    store.setState({ status: "connecting", finals: [], partialText: "" });
    const owner: Running = {
      stream: null,
      recorder: null,
      graph: null,
      session: null,
      startTime: services.now(),
    };
    running = owner;
    try {
      owner.stream = await services.openMicrophone();
      owner.recorder = services.startRecorder(owner.stream);
      owner.graph = await services.createAudioGraph(owner.stream);
      owner.session = await services.openSession(callbacks(owner));
      const session = owner.session;
      owner.graph.connect((chunk) => session.sendAudio(chunk));
    } catch (error) {
      log.error("Live transcription start error:", error);
      if (running === owner) running = null;
      await owner.recorder?.finish();
      await release(owner);
      store.setState({ status: "idle" });
      notify({
        title: "Ошибка запуска",
        description: messageOf(error),
        status: "error",
        duration: 5000,
      });
    }
  }

  async function stop() {
    const taken = running;
    const status = store.getState().status;
    if (taken === null || status === "stopping" || status === "finishing") return;
    store.setState({ status: "stopping" });
    const { recorder, startTime } = taken;
    const audio = recorder ? await recorder.finish() : null;
    await releaseCapture(taken);
    store.setState({ status: "finishing" });
    await release(taken);
    const transcript = liveTranscript(store.getState().finals);
    running = null;
    store.setState({ status: "idle", partialText: "" });
    if (audio === null || audio.size === 0) return;
    const duration = (services.now().getTime() - startTime.getTime()) / 1000;
    let file: File;
    try {
      file = new File([await services.toWav(audio)], "audio.wav", { type: "audio/wav" });
    } catch (error) {
      log.error("WAV conversion failed, falling back to webm:", error);
      file = new File([audio], "audio.webm", { type: audio.type });
    }
    services.onComplete({ file, duration, startTime, transcript });
  }

  function dispose() {
    const taken = running;
    running = null;
    if (taken === null) return;
    void taken.recorder?.finish();
    void release(taken);
  }

  return { getState: store.getState, subscribe: store.subscribe, start, stop, dispose };
}
