// A local stand-in for the transcription service's batch REST interface, speaking its public
// wire format: POST /v2/upload (raw bytes → {upload_url}), POST /v2/transcript (JSON →
// transcript object, status "queued"), GET /v2/transcript/{id} (the object, moving queued →
// processing → completed or error with each read). The API key travels bare in the
// `authorization` header; anything else, a "Bearer" prefix included, is answered 401.
// A completed transcript carries what the service returns: utterances with their `confidence`
// and `words`, the top-level `words`, and `speech_model_used`, the first model of the request's
// `speech_models` that covers the language. The service uses only the models listed: when none
// of them covers the language, the transcript ends in "error".
// It allows cross-origin calls so that a page served from another port can use it.
import { randomUUID } from "node:crypto";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { closeServer, listenLocally, readBody, sendJson } from "./fakeHttp";

export interface FakeUtterance {
  speaker: string;
  start: number;
  end: number;
  text: string;
}

export type FakeOutcome =
  | {
      status: "completed";
      text?: string;
      utterances?: FakeUtterance[] | null;
      language_code?: string;
      audio_duration?: number | null;
    }
  | { status: "error"; error: string };

export interface FakeUpload {
  id: string;
  url: string;
  bytes: Buffer;
  contentType: string | undefined;
}

export interface FakeCreation {
  id: string;
  /** The request body exactly as sent. */
  rawBody: string;
  body: Record<string, unknown>;
}

export interface FakeTranscriptionServiceOptions {
  /** The one key the service accepts. */
  apiKey?: string;
  /** Reads answered "queued", then reads answered "processing", before the outcome. */
  queuedReads?: number;
  processingReads?: number;
  /** How a transcript ends; receives the creation request and the uploaded audio. */
  outcome?: (creation: FakeCreation, upload: FakeUpload | undefined) => FakeOutcome;
}

export const DEFAULT_FAKE_UTTERANCES: FakeUtterance[] = [
  { speaker: "A", start: 0, end: 6400, text: "Добрый день, начнём созвон." },
  { speaker: "B", start: 7200, end: 11800, text: "Да, я вас хорошо слышу." },
];

/** The default utterances as the window stores them: one "[m:ss] Speaker X:" heading per turn. */
export const DEFAULT_FAKE_TRANSCRIPT =
  "[00:00] Speaker A:\nДобрый день, начнём созвон.\n\n[00:07] Speaker B:\nДа, я вас хорошо слышу.";

/** Languages of the models that do not cover the service's 99; every other model covers them. */
const MODEL_LANGUAGES: Record<string, readonly string[]> = {
  "universal-3-pro": ["en", "es", "de", "fr", "it", "pt"],
};

function modelFor(requested: unknown, language: string): string | null {
  const models = Array.isArray(requested) ? requested : ["universal-3-pro", "universal-2"];
  const covering = models.find(
    (model) => typeof model === "string" && (MODEL_LANGUAGES[model]?.includes(language) ?? true),
  );
  return typeof covering === "string" ? covering : null;
}

function withWords(utterance: FakeUtterance) {
  const texts = utterance.text.split(/\s+/).filter((word) => word !== "");
  const step = (utterance.end - utterance.start) / Math.max(texts.length, 1);
  const words = texts.map((text, index) => ({
    text,
    start: Math.round(utterance.start + index * step),
    end: Math.round(utterance.start + (index + 1) * step),
    confidence: 0.93,
    speaker: utterance.speaker,
  }));
  return { confidence: 0.93, ...utterance, words };
}

export function defaultOutcome(): FakeOutcome {
  return {
    status: "completed",
    text: DEFAULT_FAKE_UTTERANCES.map((u) => u.text).join(" "),
    utterances: DEFAULT_FAKE_UTTERANCES,
    language_code: "ru",
    audio_duration: 12,
  };
}

interface StoredTranscript {
  creation: FakeCreation;
  upload: FakeUpload | undefined;
  reads: number;
}

export class FakeTranscriptionService {
  readonly uploads: FakeUpload[] = [];
  readonly creations: FakeCreation[] = [];
  /** Every request as method and path, in arrival order (pre-flight requests left out). */
  readonly requests: string[] = [];
  readonly apiKey: string;
  url = "";
  private readonly transcripts = new Map<string, StoredTranscript>();
  private readonly server = createServer((req, res) => void this.handle(req, res));

  constructor(private readonly options: FakeTranscriptionServiceOptions = {}) {
    this.apiKey = options.apiKey ?? "fake-assemblyai-key";
  }

  async start(port = 0): Promise<this> {
    this.url = await listenLocally(this.server, port);
    return this;
  }

  close(): Promise<void> {
    return closeServer(this.server);
  }

  /** How many times the transcript has been read. */
  readsOf(id: string): number {
    return this.transcripts.get(id)?.reads ?? 0;
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    res.setHeader("access-control-allow-origin", "*");
    if (req.method === "OPTIONS") {
      res.setHeader("access-control-allow-methods", "GET, POST");
      res.setHeader("access-control-allow-headers", "authorization, content-type");
      res.writeHead(204).end();
      return;
    }
    const path = new URL(req.url ?? "/", "http://fake").pathname;
    this.requests.push(`${req.method} ${path}`);
    const body = await readBody(req);
    if (req.headers.authorization !== this.apiKey) {
      return sendJson(res, 401, { error: "Authentication error, API token missing/invalid" });
    }
    if (req.method === "POST" && path === "/v2/upload") return this.upload(req, body, res);
    if (req.method === "POST" && path === "/v2/transcript") return this.create(body, res);
    const read = /^\/v2\/transcript\/([^/]+)$/.exec(path);
    if (req.method === "GET" && read) return this.read(decodeURIComponent(read[1]!), res);
    sendJson(res, 404, { error: "Not found" });
  }

  private upload(req: IncomingMessage, bytes: Buffer, res: ServerResponse): void {
    if (bytes.length === 0) return sendJson(res, 422, { error: "Upload body is empty" });
    const id = randomUUID();
    const upload = {
      id,
      url: `${this.url}/upload/${id}`,
      bytes,
      contentType: req.headers["content-type"],
    };
    this.uploads.push(upload);
    sendJson(res, 200, { upload_url: upload.url });
  }

  private create(rawBody: Buffer, res: ServerResponse): void {
    let body: Record<string, unknown>;
    try {
      body = JSON.parse(rawBody.toString("utf8")) as Record<string, unknown>;
    } catch {
      return sendJson(res, 400, { error: "Invalid JSON body" });
    }
    if (typeof body.audio_url !== "string") {
      return sendJson(res, 400, { error: "audio_url is required" });
    }
    const creation = { id: randomUUID(), rawBody: rawBody.toString("utf8"), body };
    this.creations.push(creation);
    const upload = this.uploads.find((u) => u.url === body.audio_url);
    this.transcripts.set(creation.id, { creation, upload, reads: 0 });
    sendJson(res, 200, this.transcriptObject(creation.id, { status: "queued" }));
  }

  private read(id: string, res: ServerResponse): void {
    const stored = this.transcripts.get(id);
    if (!stored) return sendJson(res, 404, { error: "Transcript not found" });
    stored.reads++;
    const queued = this.options.queuedReads ?? 0;
    const processing = this.options.processingReads ?? 1;
    if (stored.reads <= queued) {
      return sendJson(res, 200, this.transcriptObject(id, { status: "queued" }));
    }
    if (stored.reads <= queued + processing) {
      return sendJson(res, 200, this.transcriptObject(id, { status: "processing" }));
    }
    const outcome = (this.options.outcome ?? defaultOutcome)(stored.creation, stored.upload);
    sendJson(res, 200, this.transcriptObject(id, this.completed(stored.creation.body, outcome)));
  }

  /** The outcome as the service completes it, or its error when no model listed fits. */
  private completed(request: Record<string, unknown>, outcome: FakeOutcome) {
    if (outcome.status !== "completed") return outcome;
    const language = outcome.language_code ?? "en";
    const model = modelFor(request.speech_models, language);
    if (model === null) {
      return {
        status: "error",
        error: `The requested speech models do not support the language: ${language}`,
      };
    }
    const utterances = outcome.utterances?.map(withWords) ?? null;
    return {
      ...outcome,
      utterances,
      words: utterances?.flatMap((utterance) => utterance.words) ?? [],
      confidence: utterances?.length ? 0.93 : null,
      speech_model_used: model,
    };
  }

  private transcriptObject(id: string, fields: Record<string, unknown>): Record<string, unknown> {
    const request = this.transcripts.get(id)?.creation.body ?? {};
    return {
      id,
      audio_url: request.audio_url,
      speaker_labels: request.speaker_labels ?? false,
      language_code: request.language_code ?? null,
      language_detection: request.language_detection ?? false,
      speech_models: request.speech_models ?? null,
      speech_model_used: null,
      text: null,
      utterances: null,
      audio_duration: null,
      error: undefined,
      ...fields,
    };
  }
}

export function startFakeTranscriptionService(
  options?: FakeTranscriptionServiceOptions,
  port?: number,
): Promise<FakeTranscriptionService> {
  return new FakeTranscriptionService(options).start(port);
}
