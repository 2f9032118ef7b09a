// The voiceprint client and the identification of a stored transcript, against the local fake
// of the voiceprint service over real HTTP.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  startFakeVoiceprintService,
  type FakeVoiceprintService,
} from "../../test-support/fakeVoiceprintService";
import type { Speaker, SpeakerDirectory } from "../library/speakerDirectory";
import { identifyTranscriptSpeakers } from "./speakerIdentification";
import { createVoiceprint, identifySpeakers } from "./voiceprintClient";

let service: FakeVoiceprintService;
let server: { baseUrl: string };
const log = { log: vi.fn(), warn: vi.fn(), error: vi.fn() };

beforeEach(async () => {
  service = await startFakeVoiceprintService({
    voices: [
      {
        diarizationSpeaker: "SPEAKER_00",
        segments: [{ start: 0, end: 6.4 }],
        voiceprint: "vp-anna",
        confidence: 86.5,
      },
      { diarizationSpeaker: "SPEAKER_01", segments: [{ start: 7.2, end: 11.8 }] },
    ],
  });
  server = { baseUrl: service.url };
  vi.clearAllMocks();
});
afterEach(async () => {
  await service.close();
});

const audio = new Blob([new Uint8Array([1, 2, 3, 4])], { type: "audio/mp4" });

describe("voiceprint requests", () => {
  it("sends the clip as clip.wav and returns the voiceprint", async () => {
    const clip = new Blob([new Uint8Array([82, 73, 70, 70])], { type: "audio/wav" });
    expect(await createVoiceprint(clip, server)).toMatch(/^vp-[0-9a-f]{24}$/);
    expect(service.requests[0]).toMatchObject({
      operation: "voiceprint",
      audio: { fileName: "clip.wav", type: "audio/wav" },
    });
  });

  it("sends the audio as stored, named audio.wav, with the references as JSON", async () => {
    const references = [
      { label: "Анна", voiceprint: "vp-anna" },
      { label: "Борис", voiceprint: "vp-boris" },
    ];
    const answer = await identifySpeakers(audio, references, server);
    expect(service.requests[0]).toMatchObject({
      operation: "identify",
      audio: { fileName: "audio.wav", type: "audio/mp4" },
      references,
    });
    expect([...service.requests[0]!.audio.bytes]).toEqual([1, 2, 3, 4]);
    expect(answer.voiceprints).toEqual([
      { speaker: "SPEAKER_00", match: "Анна", confidence: { Анна: 86.5, Борис: 12 } },
      { speaker: "SPEAKER_01", match: "", confidence: { Анна: 12, Борис: 12 } },
    ]);
  });

  it.each([
    ["voiceprint proxy failed: 502 upstream down", () => createVoiceprint(audio, server)],
    ["identify proxy failed: 502 upstream down", () => identifySpeakers(audio, [], server)],
  ])("fails with %j", async (message, request) => {
    service.failure = { status: 502, text: "upstream down" };
    await expect(request()).rejects.toThrow(message);
  });
});

describe("identification of a stored transcript", () => {
  const text = "[00:00] Speaker A:\nДобрый день.\n\n[00:07] Speaker B:\nСлышу.";
  const input = {
    audio,
    text,
    transcriptId: "tr-1",
    utterances: [
      { speaker: "A", start: 0, end: 6400 },
      { speaker: "B", start: 7200, end: 11_800 },
    ],
  };
  const speaker = (name: string, voiceprint: string | null): Speaker => ({
    name,
    role: "",
    company: "",
    voiceprint,
    enrollmentCandidates: [],
    appearances: 1,
  });
  const now = () => new Date("2026-05-26T10:34:00.000Z");
  const run = (directory: () => Promise<SpeakerDirectory>) =>
    identifyTranscriptSpeakers(input, {
      loadSpeakerDirectory: directory,
      identifySpeakers: (audio, references) => identifySpeakers(audio, references, server),
      log,
      now,
    });

  it("writes the sure names and records every label's match", async () => {
    const outcome = await run(async () => ({
      speakers: [
        { ...speaker("Анна", "vp-anna"), voiceprintCreatedAt: "2026-04-01T09:00:00.000Z" },
        { ...speaker("Борис", "vp-boris"), voiceprintCreatedAt: "2026-05-02T09:00:00.000Z" },
        speaker("Вера", null),
      ],
    }));
    expect(outcome.text).toBe("[00:00] Анна:\nДобрый день.\n\n[00:07] Speaker B:\nСлышу.");
    expect(outcome.meta).toEqual({
      version: 1,
      transcriptId: "tr-1",
      identification: {
        status: "done",
        matches: [
          { label: "A", name: "Анна", confidence: 87, tier: "high" },
          { label: "B", name: null, confidence: 0, tier: "low" },
        ],
      },
      updatedAt: "2026-05-26T10:34:00.000Z",
    });
    // The most recently made voiceprint first: the server sends the service the first 50.
    expect(service.requests[0]!.references).toEqual([
      { label: "Борис", voiceprint: "vp-boris" },
      { label: "Анна", voiceprint: "vp-anna" },
    ]);
  });

  it.each([
    ["no voiceprint in the directory", async () => ({ speakers: [speaker("Вера", null)] })],
    [
      "an unreadable directory",
      async (): Promise<SpeakerDirectory> => {
        throw new Error("speakers.json is not JSON");
      },
    ],
  ])("is skipped with %s, sending nothing", async (_case, directory) => {
    const outcome = await run(directory);
    expect(outcome).toEqual({
      text,
      meta: expect.objectContaining({ identification: { status: "skipped", matches: [] } }),
    });
    expect(service.requests).toEqual([]);
  });

  it("reports a failed request with the text unchanged and status error", async () => {
    service.failure = { status: 500, text: "boom" };
    const outcome = await run(async () => ({ speakers: [speaker("Анна", "vp-anna")] }));
    expect(outcome.text).toBe(text);
    expect(outcome.meta.identification).toEqual({ status: "error", matches: [] });
    expect(outcome.error).toBe("identify proxy failed: 500 boom");
    expect(log.error).toHaveBeenCalledWith("Voice identification failed:", expect.any(Error));
  });
});
