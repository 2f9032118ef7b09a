// The client against the local fake of the service, over real HTTP.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  startFakeTranscriptionService,
  type FakeTranscriptionService,
} from "../../test-support/fakeTranscriptionService";
import { transcribe } from "./transcriptionClient";
import type { ServiceAccess } from "./transcriptTypes";

let service: FakeTranscriptionService | undefined;
let access: ServiceAccess;

async function startService(options: Parameters<typeof startFakeTranscriptionService>[0]) {
  service = await startFakeTranscriptionService({ processingReads: 0, ...options });
  access = { baseUrl: service.url, apiKey: service.apiKey };
  return service;
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(async () => {
  await service?.close();
  service = undefined;
  vi.restoreAllMocks();
});

describe("transcription against the service", () => {
  it("uploads the bytes unchanged and returns the speaker text", async () => {
    const fake = await startService({});
    const bytes = new Uint8Array([0, 1, 2, 250, 251, 252]);
    const result = await transcribe(new Blob([bytes], { type: "audio/mp4" }), {
      ...access,
      speakerLabels: true,
      speechModel: "universal-3-pro",
    });
    expect(result.text).toBe(
      "[00:00] Speaker A:\nДобрый день, начнём созвон.\n\n[00:07] Speaker B:\nДа, я вас хорошо слышу.",
    );
    expect(result.raw).toMatchObject({
      status: "completed",
      language_code: "ru",
      audio_duration: 12,
      // Russian is not among the chosen model's languages: the model listed after it took over.
      speech_model_used: "universal-2",
    });
    expect([...fake.uploads[0]!.bytes]).toEqual([...bytes]);
    expect(fake.uploads[0]!.contentType).toBe("audio/mp4");
    expect(fake.creations[0]!.rawBody).toBe(
      `{"audio_url":"${fake.uploads[0]!.url}","speaker_labels":true,` +
        `"speech_models":["universal-3-pro","universal-2"],"language_detection":true}`,
    );
  });

  it("ends with the service's error text", async () => {
    await startService({
      outcome: () => ({ status: "error", error: "File does not appear to contain audio." }),
    });
    await expect(transcribe(new Blob(["x"]), access)).rejects.toThrow(
      "Transcription failed: File does not appear to contain audio.",
    );
  });

  it("passes the service's refusal of a wrong key on to the user", async () => {
    await startService({});
    await expect(transcribe(new Blob(["x"]), { ...access, apiKey: "wrong" })).rejects.toThrow(
      'Upload failed: 401 Unauthorized {"error":"Authentication error, API token missing/invalid"}',
    );
  });
});

describe("the fake service", () => {
  it("refuses a key with a Bearer prefix and moves a transcript through its statuses", async () => {
    const fake = await startFakeTranscriptionService({ queuedReads: 1, processingReads: 1 });
    service = fake;
    const bearer = await fetch(`${fake.url}/v2/upload`, {
      method: "POST",
      headers: { authorization: `Bearer ${fake.apiKey}` },
      body: "x",
    });
    expect([bearer.status, await bearer.json()]).toEqual([
      401,
      { error: "Authentication error, API token missing/invalid" },
    ]);
    const auth = { authorization: fake.apiKey };
    const created = (await (
      await fetch(`${fake.url}/v2/transcript`, {
        method: "POST",
        headers: { ...auth, "content-type": "application/json" },
        body: JSON.stringify({ audio_url: "http://elsewhere/a" }),
      })
    ).json()) as { id: string; status: string };
    expect(created.status).toBe("queued");
    const statuses = [];
    for (let i = 0; i < 3; i++) {
      const read = await fetch(`${fake.url}/v2/transcript/${created.id}`, { headers: auth });
      statuses.push(((await read.json()) as { status: string }).status);
    }
    expect(statuses).toEqual(["queued", "processing", "completed"]);
  });
});
