// The stand-ins of the transcription service against its official client library: the flows
// Orvane uses (upload, a transcript with speaker labels, a streaming token, a streaming session
// with its documented end, a refused session) run through the `assemblyai` package, which fails
// where a stand-in drifts from what the service's own client expects. The streaming stand-in
// listens with TLS on a certificate made for this run, since the client opens only wss: sockets.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  startFakeStreamingService,
  type FakeStreamingService,
} from "../test-support/fakeStreamingService";
import {
  startFakeTranscriptionService,
  type FakeTranscriptionService,
} from "../test-support/fakeTranscriptionService";

const run = promisify(execFile);

let folder: string;
let batch: FakeTranscriptionService;
let streaming: FakeStreamingService;
let seen: {
  batch: Record<string, unknown>;
  streaming: unknown[][];
  refused: { message: string; code: number } | null;
};

/** A self-signed certificate for 127.0.0.1, valid for this run only. */
async function throwAwayCertificate(): Promise<{ key: string; cert: string; certFile: string }> {
  const keyFile = join(folder, "key.pem");
  const certFile = join(folder, "cert.pem");
  await run("openssl", [
    "req",
    "-x509",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:prime256v1",
    "-nodes",
    "-days",
    "1",
    "-subj",
    "/CN=127.0.0.1",
    "-addext",
    "subjectAltName=IP:127.0.0.1",
    "-keyout",
    keyFile,
    "-out",
    certFile,
  ]);
  return { key: readFileSync(keyFile, "utf8"), cert: readFileSync(certFile, "utf8"), certFile };
}

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "orvane-conformance-"));
  const audioFile = join(folder, "call.wav");
  writeFileSync(audioFile, Buffer.alloc(3200, 1));
  const certificate = await throwAwayCertificate();
  batch = await startFakeTranscriptionService({ queuedReads: 1, processingReads: 1 });
  streaming = await startFakeStreamingService({
    script: [
      { afterSeconds: 0.1, transcript: "добрый", endOfTurn: false },
      { afterSeconds: 0.2, transcript: "добрый день", formatted: "Добрый день.", endOfTurn: true },
      { afterSeconds: 0.3, transcript: "до связи", formatted: "До связи!", endOfTurn: false },
    ],
    apiKey: batch.apiKey,
  });
  await streaming.listenSecurely(certificate);
  const settings = {
    apiKey: batch.apiKey,
    baseUrl: batch.url,
    streamingBaseUrl: streaming.url,
    websocketUrl: `${streaming.secureSocketUrl}/v3/ws`,
    audioFile,
  };
  const { stdout } = await run(
    process.execPath,
    [join(__dirname, "../test-support/officialClientFlows.mjs"), JSON.stringify(settings)],
    { env: { ...process.env, NODE_EXTRA_CA_CERTS: certificate.certFile } },
  );
  seen = JSON.parse(stdout.trim().split("\n").at(-1)!) as typeof seen;
}, 60_000);

afterAll(async () => {
  await streaming?.close();
  await batch?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe("the official client against the stand-ins", () => {
  it("uploads and transcribes with speaker labels", () => {
    expect(batch.uploads).toHaveLength(1);
    expect(batch.uploads[0]!.bytes.length).toBe(3200);
    expect(batch.creations[0]!.body).toMatchObject({
      audio_url: batch.uploads[0]!.url,
      speaker_labels: true,
      speech_models: ["universal-3-pro", "universal-2"],
    });
    expect(seen.batch).toMatchObject({
      uploadUrl: batch.uploads[0]!.url,
      status: "completed",
      languageCode: "ru",
      speechModelUsed: "universal-2",
      utterances: [
        {
          speaker: "A",
          text: "Добрый день, начнём созвон.",
          confidence: expect.any(Number),
          words: ["Добрый", "день,", "начнём", "созвон."],
        },
        { speaker: "B", text: "Да, я вас хорошо слышу.", confidence: expect.any(Number) },
      ],
    });
  });

  it("gets a streaming token and streams a session to its documented end", () => {
    expect(streaming.tokenRequests[0]).toEqual({
      authorization: batch.apiKey,
      query: "?expires_in_seconds=60",
    });
    expect(seen.streaming).toEqual([
      ["open"],
      ["turn", 0, "partial", "plain", "добрый"],
      ["turn", 0, "end", "plain", "добрый день"],
      ["turn", 0, "end", "formatted", "Добрый день."],
      ["turn", 1, "partial", "plain", "до связи"],
      // The turn in progress, finished after Terminate, before the session's end.
      ["turn", 1, "end", "plain", "до связи"],
      ["turn", 1, "end", "formatted", "До связи!"],
      ["closed"],
    ]);
    const session = streaming.sessions[0]!;
    expect(session.query).toContain("format_turns=true");
    expect(session.chunks.map((chunk) => chunk.bytes)).toEqual([3200, 3200, 3200, 3200, 3200]);
    expect(session.terminated).toBe(true);
    expect(session.sent.at(-1)).toMatchObject({ type: "Termination" });
  });

  it("reports a refused session with the service's error and its code", () => {
    expect(seen.refused).toEqual({
      message: "Unauthorized connection: invalid or expired token",
      code: 1008,
    });
  });
});
