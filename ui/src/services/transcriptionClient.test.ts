import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  MISSING_API_KEY_MESSAGE,
  getTranscript,
  requestTranscript,
  transcribe,
  transcriptRequestBody,
  uploadAudio,
  waitForTranscript,
} from "./transcriptionClient";
import type { TranscriptionProgress } from "./transcriptTypes";

const BASE = "http://service.test";
const access = { apiKey: "raw-key-1234", baseUrl: BASE };
type Reply = { status?: number; statusText?: string; body: unknown };

let replies: Reply[];
const fetchMock = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>(async () => {
  const reply = replies.shift();
  if (!reply) throw new Error("unexpected request");
  const text = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body);
  return new Response(text, { status: reply.status ?? 200, statusText: reply.statusText ?? "OK" });
});

beforeEach(() => {
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "error").mockImplementation(() => {});
  replies = [];
  fetchMock.mockClear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const call = (index: number) => {
  const [url, init] = fetchMock.mock.calls[index]!;
  return { url, method: init?.method ?? "GET", headers: init?.headers, body: init?.body };
};

describe("request body", () => {
  it.each([
    [
      "defaults",
      {},
      '{"audio_url":"u","speaker_labels":false,"speech_models":["universal-2"],"language_detection":true}',
    ],
    [
      "language code given",
      { languageCode: "ru", speakerLabels: true },
      '{"audio_url":"u","speaker_labels":true,"speech_models":["universal-2"],"language_code":"ru"}',
    ],
    [
      "detection off, no code",
      { languageDetection: false },
      '{"audio_url":"u","speaker_labels":false,"speech_models":["universal-2"]}',
    ],
    [
      "a model of six languages, followed by the one that covers the others",
      { speechModel: "universal-3-pro", speakerLabels: true },
      '{"audio_url":"u","speaker_labels":true,"speech_models":["universal-3-pro","universal-2"],"language_detection":true}',
    ],
  ])("%s", (_case, options, expected) => {
    expect(JSON.stringify(transcriptRequestBody("u", options))).toBe(expected);
  });
});

describe("requests", () => {
  it("uploads the bytes as they are with the raw key and the audio's type", async () => {
    replies.push({ body: { upload_url: "https://files.test/a" } });
    const audio = new Blob([new Uint8Array([1, 2, 3])], { type: "audio/mp4" });
    expect(await uploadAudio(audio, access)).toBe("https://files.test/a");
    const { url, method, headers, body } = call(0);
    expect([url, method, body]).toEqual([`${BASE}/v2/upload`, "POST", audio]);
    expect(headers).toEqual({ authorization: "raw-key-1234", "content-type": "audio/mp4" });
  });

  it("sends no content type for audio without one", async () => {
    replies.push({ body: { upload_url: "x" } });
    await uploadAudio(new Blob([new Uint8Array([1])]), access);
    expect(call(0).headers).toEqual({ authorization: "raw-key-1234" });
  });

  it("creates a transcript with a JSON body and returns its id", async () => {
    replies.push({ body: { id: "tr-1", status: "queued" } });
    expect(
      await requestTranscript("https://files.test/a", { ...access, speakerLabels: true }),
    ).toBe("tr-1");
    const { url, method, headers, body } = call(0);
    expect([url, method]).toEqual([`${BASE}/v2/transcript`, "POST"]);
    expect(headers).toEqual({ authorization: "raw-key-1234", "content-type": "application/json" });
    expect(JSON.parse(body as string)).toMatchObject({ audio_url: "https://files.test/a" });
  });

  it("reads a transcript under its id", async () => {
    replies.push({ body: { id: "tr-1", status: "processing" } });
    expect((await getTranscript("tr-1", access)).status).toBe("processing");
    expect(call(0)).toMatchObject({ url: `${BASE}/v2/transcript/tr-1`, method: "GET" });
  });

  const failure: Reply = { status: 401, statusText: "Unauthorized", body: '{"error":"bad key"}' };
  it.each([
    [
      "upload",
      () => uploadAudio(new Blob(["a"]), access),
      'Upload failed: 401 Unauthorized {"error":"bad key"}',
    ],
    [
      "creation",
      () => requestTranscript("u", access),
      'Transcription request failed: 401 Unauthorized {"error":"bad key"}',
    ],
    ["read", () => getTranscript("tr-1", access), "Failed to get transcription: Unauthorized"],
  ])("a failed %s carries the service's answer", async (_case, operation, message) => {
    replies.push(failure);
    await expect(operation()).rejects.toThrow(message);
  });

  it("logs a failed creation with its request but never the key", async () => {
    replies.push(failure);
    await expect(requestTranscript("u", access)).rejects.toThrow();
    const logged = vi.mocked(console.error).mock.calls[0]!;
    expect(logged.slice(0, 3)).toEqual([
      "AssemblyAI transcript error:",
      401,
      '{"error":"bad key"}',
    ]);
    expect(logged[3]).toBe("request:");
    expect(JSON.stringify(logged)).not.toContain("raw-key-1234");
  });

  const noKey = { ...access, apiKey: "" };
  it.each([
    ["upload", () => uploadAudio(new Blob(["a"]), noKey)],
    ["creation", () => requestTranscript("u", noKey)],
    ["read", () => getTranscript("tr-1", noKey)],
    ["transcribe", () => transcribe(new Blob(["a"]), noKey)],
  ])("%s without a key fails before any request", async (_case, operation) => {
    await expect(operation()).rejects.toThrow(MISSING_API_KEY_MESSAGE);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("polling", () => {
  const processing = { body: { id: "tr-1", status: "processing" } };

  async function runPolling(promise: Promise<unknown>) {
    const outcome = promise.then(
      (value) => ({ value }),
      (error: Error) => ({ error: error.message }),
    );
    await vi.runAllTimersAsync();
    return outcome;
  }

  it.each([
    [
      "completes",
      [processing, { body: { id: "tr-1", status: "completed", text: "т" } }],
      "value",
      2,
    ],
    [
      "fails",
      [processing, { body: { id: "tr-1", status: "error", error: "Audio too short" } }],
      "Transcription failed: Audio too short",
      2,
    ],
  ])("%s after the reads it needs", async (_case, answers, expected, reads) => {
    vi.useFakeTimers();
    replies.push(...(answers as Reply[]));
    const statuses: string[] = [];
    const outcome = await runPolling(waitForTranscript("tr-1", access, (s) => statuses.push(s)));
    if (expected === "value") expect(outcome).toMatchObject({ value: { status: "completed" } });
    else expect(outcome).toEqual({ error: expected });
    expect(fetchMock).toHaveBeenCalledTimes(reads);
    expect(statuses).toHaveLength(reads);
  });

  it("waits 3 s between reads and reads at once first", async () => {
    vi.useFakeTimers();
    replies.push(processing, { body: { id: "tr-1", status: "completed" } });
    const done = waitForTranscript("tr-1", access);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2999);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    await done;
  });

  it("gives up after the 200th read without a 201st", async () => {
    vi.useFakeTimers();
    for (let i = 0; i < 201; i++) replies.push(processing);
    const outcome = await runPolling(waitForTranscript("tr-1", access));
    expect(outcome).toEqual({ error: "Transcription timed out" });
    expect(fetchMock).toHaveBeenCalledTimes(200);
  });
});

describe("transcribe", () => {
  it("reports its progress in order and returns the speaker text with the raw transcript", async () => {
    vi.useFakeTimers();
    const completed = {
      id: "tr-9",
      status: "completed",
      text: "Да. Нет.",
      utterances: [
        { speaker: "A", start: 0, end: 1000, text: "Да." },
        { speaker: "B", start: 1500, end: 2000, text: "Нет." },
      ],
    };
    replies.push(
      { body: { upload_url: "https://files.test/a" } },
      { body: { id: "tr-9", status: "queued" } },
      { body: { id: "tr-9", status: "queued" } },
      { body: { id: "tr-9", status: "processing" } },
      { body: completed },
    );
    const progress: TranscriptionProgress[] = [];
    const result = transcribe(new Blob(["a"]), { ...access, speakerLabels: true }, (p) =>
      progress.push(p),
    );
    await vi.runAllTimersAsync();
    expect(await result).toEqual({
      text: "[00:00] Speaker A:\nДа.\n\n[00:01] Speaker B:\nНет.",
      raw: completed,
    });
    expect(progress).toEqual([
      { stage: "uploading", status: "processing" },
      { stage: "transcribing", status: "queued" },
      { stage: "transcribing", status: "queued" },
      { stage: "transcribing", status: "processing" },
      { stage: "transcribing", status: "completed" },
    ]);
  });

  it("ends with the failing step's error and sends nothing after it", async () => {
    replies.push({ status: 500, statusText: "Internal Server Error", body: "boom" });
    await expect(transcribe(new Blob(["a"]), access)).rejects.toThrow(
      "Upload failed: 500 Internal Server Error boom",
    );
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});
