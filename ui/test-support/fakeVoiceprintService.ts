// A local stand-in for the voiceprint service as the maker's server offers it, speaking its wire
// format: POST /api/pyannote/voiceprint (multipart `audio`, a WAV clip) → {voiceprint}, and
// POST /api/pyannote/identify (multipart `audio` and `voiceprints`, the JSON list of `label` and
// `voiceprint`) → {identification, voiceprints}, where each voiceprint result's `match` and the
// keys of its `confidence` are the labels sent. Which voices the "recording" holds is scripted
// with `voices`; a voice matches the reference that carries its voiceprint.
// It allows cross-origin calls so that a page served from elsewhere can use it.
import { createHash } from "node:crypto";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { closeServer, listenLocally, readBody, sendJson, sendText } from "./fakeHttp";

export interface FakeVoice {
  /** The service's own speaker label, for example "SPEAKER_00". */
  diarizationSpeaker: string;
  /** Where this voice speaks, in seconds. */
  segments: { start: number; end: number }[];
  /** The voiceprint that identifies this voice; a reference carrying it is matched. */
  voiceprint?: string;
  /** Percent given to the matched reference; other references get `OTHER_CONFIDENCE`. */
  confidence?: number;
}

export interface FakeVoiceprintRequest {
  operation: "voiceprint" | "identify";
  audio: { fileName: string; type: string; bytes: Buffer };
  /** The references sent to identify, as parsed. */
  references?: { label: string; voiceprint: string }[];
}

export interface FakeVoiceprintServiceOptions {
  voices?: FakeVoice[];
  /** The voiceprint made from a clip; by default a digest of its bytes. */
  voiceprintFor?: (clip: Buffer) => string;
}

export const OTHER_CONFIDENCE = 12;

export const digestVoiceprint = (clip: Buffer) =>
  `vp-${createHash("sha256").update(clip).digest("hex").slice(0, 24)}`;

export class FakeVoiceprintService {
  readonly requests: FakeVoiceprintRequest[] = [];
  /** When set, every request is answered with this status and text. */
  failure: { status: number; text: string } | null = null;
  voices: FakeVoice[];
  url = "";
  private readonly server = createServer((req, res) => void this.handle(req, res));

  constructor(private readonly options: FakeVoiceprintServiceOptions = {}) {
    this.voices = options.voices ?? [];
  }

  async start(port = 0): Promise<this> {
    this.url = await listenLocally(this.server, port);
    return this;
  }

  close(): Promise<void> {
    return closeServer(this.server);
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    res.setHeader("access-control-allow-origin", "*");
    if (req.method === "OPTIONS") {
      res.setHeader("access-control-allow-methods", "POST");
      res.setHeader("access-control-allow-headers", "content-type");
      res.writeHead(204).end();
      return;
    }
    const path = new URL(req.url ?? "/", "http://fake").pathname;
    const operation =
      path === "/api/pyannote/voiceprint"
        ? "voiceprint"
        : path === "/api/pyannote/identify"
          ? "identify"
          : null;
    if (req.method !== "POST" || operation === null) return sendText(res, 404, "Not found");
    const body = await readBody(req);
    if (this.failure) return sendText(res, this.failure.status, this.failure.text);

    let form: FormData;
    try {
      form = await new Request("http://fake/", {
        method: "POST",
        headers: { "content-type": req.headers["content-type"] ?? "" },
        body: new Uint8Array(body),
      }).formData();
    } catch {
      return sendText(res, 400, "Expected a multipart form");
    }
    const audio = form.get("audio");
    if (!(audio instanceof Blob) || audio.size === 0) {
      return sendText(res, 400, "The form needs a non-empty audio file");
    }
    const request: FakeVoiceprintRequest = {
      operation,
      audio: {
        fileName: (audio as File).name,
        type: audio.type,
        bytes: Buffer.from(await audio.arrayBuffer()),
      },
    };
    if (operation === "voiceprint") {
      this.requests.push(request);
      const voiceprintFor = this.options.voiceprintFor ?? digestVoiceprint;
      return sendJson(res, 200, { voiceprint: voiceprintFor(request.audio.bytes) });
    }
    const references = parseReferences(form.get("voiceprints"));
    if (references === null) {
      return sendText(res, 400, "voiceprints must be a JSON list of label and voiceprint");
    }
    this.requests.push({ ...request, references });
    sendJson(res, 200, this.identification(references));
  }

  private identification(references: { label: string; voiceprint: string }[]) {
    return {
      identification: this.voices.flatMap((voice) =>
        voice.segments.map((segment) => ({
          diarizationSpeaker: voice.diarizationSpeaker,
          start: segment.start,
          end: segment.end,
        })),
      ),
      voiceprints: this.voices.map((voice) => {
        const matched = references.find((ref) => ref.voiceprint === voice.voiceprint);
        const confidence = Object.fromEntries(
          references.map((ref) => [
            ref.label,
            ref === matched ? (voice.confidence ?? 90) : OTHER_CONFIDENCE,
          ]),
        );
        return { speaker: voice.diarizationSpeaker, match: matched?.label ?? "", confidence };
      }),
    };
  }
}

export function startFakeVoiceprintService(
  options?: FakeVoiceprintServiceOptions,
  port?: number,
): Promise<FakeVoiceprintService> {
  return new FakeVoiceprintService(options).start(port);
}

function parseReferences(value: FormDataEntryValue | null) {
  if (typeof value !== "string") return null;
  try {
    const list: unknown = JSON.parse(value);
    if (!Array.isArray(list)) return null;
    const valid = list.every(
      (entry: { label?: unknown; voiceprint?: unknown } | null) =>
        typeof entry?.label === "string" && typeof entry?.voiceprint === "string",
    );
    return valid ? (list as { label: string; voiceprint: string }[]) : null;
  } catch {
    return null;
  }
}
