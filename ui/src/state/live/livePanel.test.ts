import { describe, expect, it } from "vitest";
import type { LiveSessionCallbacks } from "../../services/liveSession";
import type { Toast } from "../notices";
import {
  createLivePanel,
  withFinal,
  type CompletedLiveSession,
  type LivePanelServices,
} from "./livePanel";

const RECORDED = new Blob([new Uint8Array(64)], { type: "audio/webm;codecs=opus" });

/** A panel over stand-ins of the microphone, recorder, graph and session, with what they saw. */
function panelWith(change: Partial<LivePanelServices> = {}) {
  const seen = {
    toasts: [] as Toast[],
    completed: [] as CompletedLiveSession[],
    sent: [] as ArrayBuffer[],
    microphoneAsked: 0,
    tracksStopped: 0,
    graphReleased: 0,
    sessionStopped: 0,
    callbacks: null as LiveSessionCallbacks | null,
    feed: null as ((chunk: ArrayBuffer) => void) | null,
  };
  let clock = Date.parse("2026-05-26T13:34:00Z");
  const services: LivePanelServices = {
    hasApiKey: () => true,
    openMicrophone: async () => {
      seen.microphoneAsked++;
      const track = { stop: () => seen.tracksStopped++ };
      return { getTracks: () => [track] } as unknown as MediaStream;
    },
    startRecorder: () => ({ finish: async () => RECORDED }),
    createAudioGraph: async () => ({
      connect: (onChunk) => (seen.feed = onChunk),
      release: async () => void seen.graphReleased++,
    }),
    openSession: async (callbacks) => {
      seen.callbacks = callbacks;
      return {
        sendAudio: (chunk) => seen.sent.push(chunk),
        stop: async () => void seen.sessionStopped++,
      };
    },
    toWav: async () => new Blob([new Uint8Array(44)], { type: "audio/wav" }),
    onComplete: (session) => seen.completed.push(session),
    notify: (toast) => seen.toasts.push(toast),
    now: () => new Date((clock += 2500)),
    log: { error: () => {} },
    ...change,
  };
  const panel = createLivePanel(services);
  const callbacks = () => seen.callbacks!;
  return { panel, seen, callbacks };
}

describe("live panel", () => {
  it("without a key shows its toast and asks for no microphone", async () => {
    const { panel, seen } = panelWith({ hasApiKey: () => false });
    await panel.start();
    expect(seen.microphoneAsked).toBe(0);
    expect(seen.toasts).toEqual([
      {
        title: "API ключ не настроен",
        description: "Введите ключ AssemblyAI в настройках приложения",
        status: "error",
        duration: 4000,
      },
    ]);
    expect(panel.getState().status).toBe("idle");
  });

  it.each([
    [
      "the microphone is refused",
      { openMicrophone: () => Promise.reject(new Error("Permission denied")) },
      "Permission denied",
    ],
    [
      "the token is refused",
      {
        openSession: () =>
          Promise.reject(new Error("Не удалось получить streaming-токен (401): Invalid API key")),
      },
      "Не удалось получить streaming-токен (401): Invalid API key",
    ],
  ] as [string, Partial<LivePanelServices>, string][])(
    "a start that fails because %s is idle again with «Ошибка запуска» and delivers nothing",
    async (_name, change, message) => {
      const { panel, seen } = panelWith(change);
      await panel.start();
      expect(panel.getState().status).toBe("idle");
      expect(seen.toasts).toEqual([
        { title: "Ошибка запуска", description: message, status: "error", duration: 5000 },
      ]);
      expect(seen.completed).toEqual([]);
    },
  );

  it("streams chunks, assembles finals and hands over the audio with the live transcript", async () => {
    const { panel, seen, callbacks } = panelWith();
    await panel.start();
    expect(panel.getState().status).toBe("connecting");
    callbacks().onConnected!();
    expect(panel.getState().status).toBe("recording");
    const chunk = new ArrayBuffer(3200);
    seen.feed!(chunk);
    expect(seen.sent).toEqual([chunk]);

    callbacks().onPartial!("Прив");
    callbacks().onFinal!({ text: "Привет", words: [] });
    callbacks().onPartial!("как");
    callbacks().onFinal!({ text: "   ", words: [] });
    expect(panel.getState().partialText).toBe("как");
    callbacks().onFinal!({ text: "как дела", words: [{ text: "как" }] });
    callbacks().onPartial!("это не войдёт");

    await panel.stop();
    callbacks().onFinal!({ text: "после стопа", words: [] });
    expect(panel.getState()).toMatchObject({ status: "idle", partialText: "" });
    expect(panel.getState().finals.map((turn) => turn.text)).toEqual(["Привет", "как дела"]);
    expect(seen).toMatchObject({ graphReleased: 1, tracksStopped: 1, sessionStopped: 1 });
    expect(seen.completed).toHaveLength(1);
    const [done] = seen.completed;
    expect(done!.transcript).toBe("Привет как дела");
    expect(done!.file.name).toBe("audio.wav");
    expect(done!.file.type).toBe("audio/wav");
    expect(done!.duration).toBeCloseTo(2.5);
  });

  it("on stop the turns the service finishes before its end are part of the delivered transcript", async () => {
    let terminated: () => void = () => {};
    const { panel, seen, callbacks } = panelWith({
      openSession: async (sessionCallbacks) => {
        seen.callbacks = sessionCallbacks;
        return {
          sendAudio: () => {},
          stop: () => new Promise<void>((resolve) => (terminated = resolve)),
        };
      },
    });
    await panel.start();
    callbacks().onConnected!();
    callbacks().onFinal!({ text: "Привет.", words: [], turnOrder: 0, formatted: true });
    callbacks().onPartial!("последняя фраза");
    const stopped = panel.stop();
    await expect.poll(() => panel.getState().status).toBe("finishing");
    expect(seen.tracksStopped).toBe(1);
    callbacks().onFinal!({ text: "последняя фраза", words: [], turnOrder: 1 });
    callbacks().onFinal!({ text: "Последняя фраза.", words: [], turnOrder: 1, formatted: true });
    terminated();
    await stopped;
    expect(panel.getState()).toMatchObject({ status: "idle", partialText: "" });
    expect(seen.completed.map((done) => done.transcript)).toEqual(["Привет. Последняя фраза."]);
  });

  it("a service error mid-session stops with its toast and still delivers the audio and the phrases so far", async () => {
    const { panel, seen, callbacks } = panelWith();
    await panel.start();
    callbacks().onConnected!();
    callbacks().onFinal!({ text: "Привет", words: [] });
    callbacks().onError!(new Error("Сессия прервана"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(seen.toasts).toEqual([
      {
        title: "Ошибка стриминга",
        description: "Сессия прервана",
        status: "error",
        duration: 5000,
      },
    ]);
    expect(panel.getState().status).toBe("idle");
    expect(seen.completed.map((done) => done.transcript)).toEqual(["Привет"]);
  });

  it.each([
    [
      "a failed WAV conversion delivers the recording as WebM",
      { toWav: () => Promise.reject(new Error("EncodingError")) },
      1,
    ],
    [
      "a recorder that delivered nothing delivers no file",
      { startRecorder: () => ({ finish: async () => new Blob([]) }) },
      0,
    ],
    [
      "a recorder that failed delivers no file",
      { startRecorder: () => ({ finish: async () => null }) },
      0,
    ],
  ] as [string, Partial<LivePanelServices>, number][])("%s", async (_name, change, files) => {
    const { panel, seen, callbacks } = panelWith(change);
    await panel.start();
    callbacks().onConnected!();
    await panel.stop();
    expect(seen.completed).toHaveLength(files);
    if (files > 0) {
      expect(seen.completed[0]!.file.name).toBe("audio.webm");
      expect(seen.completed[0]!.file.type).toBe("audio/webm;codecs=opus");
      expect(seen.completed[0]!.transcript).toBe("");
    }
  });
});

describe("finals keyed by the turn's number", () => {
  const plain = (order: number | undefined, text: string) => ({
    text,
    words: [],
    turnOrder: order,
  });
  const formatted = (order: number, text: string) => ({ ...plain(order, text), formatted: true });
  it.each([
    [
      "the formatted final replaces the plain one",
      [plain(0, "привет"), formatted(0, "Привет.")],
      ["Привет."],
    ],
    [
      "a late plain final keeps the formatted one",
      [formatted(0, "Привет."), plain(0, "привет")],
      ["Привет."],
    ],
    [
      "other turns are appended",
      [formatted(0, "Привет."), plain(1, "как дела")],
      ["Привет.", "как дела"],
    ],
    [
      "finals without a number are appended",
      [plain(undefined, "а"), plain(undefined, "а")],
      ["а", "а"],
    ],
  ])("%s", (_name, turns, texts) => {
    const finals = turns.reduce(withFinal, []);
    expect(finals.map((turn) => turn.text)).toEqual(texts);
  });
});
