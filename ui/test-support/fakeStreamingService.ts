// A local stand-in for the transcription service's streaming interface (version 3), speaking its
// public wire format:
//   GET /v3/token?expires_in_seconds=N with the API key bare in `Authorization` → {token,
//   expires_in_seconds}; another key → 401, N outside 1..600 → 400.
//   /v3/ws?token=…&speech_model=…&sample_rate=…&encoding=pcm_s16le&format_turns=true (WebSocket):
//   a token it issued and nobody used → "Begin"; anything else → an "Error" message with its
//   `error_code`, then a close with that code (1008). Binary messages are PCM audio; one shorter
//   than 50 ms or longer than 1000 ms ends the session the same way with 3007.
//   A turn ends with a final "Turn" (`end_of_turn` true); with `format_turns` it ends twice, the
//   plain text and then the formatted text (`turn_is_formatted` true), under one `turn_order`.
//   "Terminate" → after the time the service takes to finish, the final of the turn still in
//   progress (the last partial), then "Termination", then a normal close (1000).
// What it says is scripted by the seconds of audio received: partial and final "Turn"s, and
// optionally a failure ("Error" message, then close 1011). Every session is recorded.
// Besides plain HTTP it can listen with TLS (`listenSecurely`, given a certificate), for clients
// that open only wss: sockets.
import { randomUUID } from "node:crypto";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { createServer as createSecureServer, type Server as SecureServer } from "node:https";
import { performance } from "node:perf_hooks";
import type { Duplex } from "node:stream";
import { closeServer, listenLocally, sendJson } from "./fakeHttp";
import { acceptWebSocket } from "./webSocketServerSide";

export interface ScriptedTurn {
  /** Said once the session has received this many seconds of audio. */
  afterSeconds: number;
  transcript: string;
  endOfTurn: boolean;
  /** The turn's formatted text, sent after the plain final; the transcript by default. */
  formatted?: string;
}

export interface FakeStreamingOptions {
  apiKey?: string;
  script?: ScriptedTurn[];
  /** After this many seconds of audio the service reports `failureText` and ends the session. */
  failAfterSeconds?: number;
  failureText?: string;
  /** How long the service takes after "Terminate" to finish the turn in progress. */
  terminationDelayMs?: number;
}

export interface ReceivedChunk {
  bytes: number;
  /** Wall-clock milliseconds (time origin + monotonic time) when the message was read. */
  at: number;
}

export interface FakeStreamingSession {
  /** The socket address's query as sent. */
  query: string;
  chunks: ReceivedChunk[];
  audioSeconds: number;
  terminated: boolean;
  /** Every message the service sent, parsed, in order ("Begin" included). */
  sent: Record<string, unknown>[];
  /** The close code the service gave, or the peer's. */
  closeCode: number | null;
}

const SOCKET_PATH = "/v3/ws";
const TOKEN_PATH = "/v3/token";
const BYTES_PER_SAMPLE = 2;

export class FakeStreamingService {
  readonly apiKey: string;
  readonly sessions: FakeStreamingSession[] = [];
  readonly tokenRequests: { authorization: string | undefined; query: string }[] = [];
  url = "";
  /** The address of the TLS listener (https:), once `listenSecurely` has started it. */
  secureUrl = "";
  private readonly issued = new Set<string>();
  private readonly server = createServer((req, res) => this.answer(req, res));
  private secureServer: SecureServer | null = null;

  /** What the next sessions say and whether they fail; may be changed between sessions. */
  constructor(readonly options: FakeStreamingOptions) {
    this.apiKey = options.apiKey ?? "streaming-test-key";
    this.server.on("upgrade", (req: IncomingMessage, socket: Duplex) => this.open(req, socket));
  }

  /** The streaming address for the page (ws:). */
  get socketUrl(): string {
    return this.url.replace(/^http/, "ws");
  }

  /** The streaming address over TLS (wss:). */
  get secureSocketUrl(): string {
    return this.secureUrl.replace(/^https/, "wss");
  }

  async listen(port: number): Promise<void> {
    this.url = await listenLocally(this.server, port);
  }

  /** Listens with TLS as well, on a port of its own, with this PEM key and certificate. */
  async listenSecurely(credentials: { key: string; cert: string }): Promise<void> {
    const secure = createSecureServer(credentials, (req, res) => this.answer(req, res));
    secure.on("upgrade", (req: IncomingMessage, socket: Duplex) => this.open(req, socket));
    this.secureServer = secure;
    this.secureUrl = (await listenLocally(secure)).replace(/^http:/, "https:");
  }

  async close(): Promise<void> {
    if (this.secureServer) await closeServer(this.secureServer);
    await closeServer(this.server);
  }

  private answer(req: IncomingMessage, res: ServerResponse) {
    const url = new URL(req.url ?? "/", "http://fake");
    if (req.method !== "GET" || url.pathname !== TOKEN_PATH) {
      sendJson(res, 404, { error: "Not found" });
      return;
    }
    const authorization = req.headers.authorization;
    this.tokenRequests.push({ authorization, query: url.search });
    if (authorization !== this.apiKey) {
      sendJson(res, 401, { error: "Invalid API key" });
      return;
    }
    const lifetime = Number(url.searchParams.get("expires_in_seconds"));
    if (!Number.isInteger(lifetime) || lifetime < 1 || lifetime > 600) {
      sendJson(res, 400, { error: "expires_in_seconds must be between 1 and 600" });
      return;
    }
    const token = randomUUID();
    this.issued.add(token);
    sendJson(res, 200, { token, expires_in_seconds: lifetime });
  }

  private open(req: IncomingMessage, socket: Duplex) {
    const url = new URL(req.url ?? "/", "http://fake");
    if (url.pathname !== SOCKET_PATH) {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
      return;
    }
    const connection = acceptWebSocket(req, socket);
    if (connection === null) return;
    const session: FakeStreamingSession = {
      query: url.search.slice(1),
      chunks: [],
      audioSeconds: 0,
      terminated: false,
      sent: [],
      closeCode: null,
    };
    this.sessions.push(session);
    const send = (message: Record<string, unknown>) => {
      if (connection.closed) return;
      session.sent.push(message);
      connection.sendText(JSON.stringify(message));
    };
    const end = (code: number, reason: string) => {
      if (code !== 1000) send({ type: "Error", error_code: code, error: reason });
      session.closeCode ??= code;
      connection.close(code, reason);
    };
    connection.onClose = (code) => void (session.closeCode ??= code);
    const token = url.searchParams.get("token") ?? "";
    if (!this.issued.delete(token)) {
      end(1008, "Unauthorized connection: invalid or expired token");
      return;
    }
    const sampleRate = Number(url.searchParams.get("sample_rate")) || 16000;
    const formatTurns = url.searchParams.get("format_turns") === "true";
    send({ type: "Begin", id: randomUUID(), expires_at: Math.floor(Date.now() / 1000) + 3600 });
    const script = [...(this.options.script ?? [])];
    let turnOrder = 0;
    let inProgress: ScriptedTurn | null = null;
    const say = (turn: ScriptedTurn) => {
      if (!turn.endOfTurn) {
        inProgress = turn;
        send(turnMessage(turn.transcript, turnOrder, { endOfTurn: false, formatted: false }));
        return;
      }
      send(turnMessage(turn.transcript, turnOrder, { endOfTurn: true, formatted: false }));
      if (formatTurns) {
        const text = turn.formatted ?? turn.transcript;
        send(turnMessage(text, turnOrder, { endOfTurn: true, formatted: true }));
      }
      inProgress = null;
      turnOrder++;
    };
    connection.onBinary = (bytes) => {
      if (session.terminated) return;
      session.chunks.push({ bytes: bytes.length, at: performance.timeOrigin + performance.now() });
      const seconds = bytes.length / BYTES_PER_SAMPLE / sampleRate;
      if (seconds < 0.05 || seconds > 1) {
        end(3007, "Input duration violation: audio must be between 50 ms and 1000 ms");
        return;
      }
      session.audioSeconds += seconds;
      while (script.length > 0 && script[0]!.afterSeconds <= session.audioSeconds) {
        say(script.shift()!);
      }
      const failAt = this.options.failAfterSeconds;
      if (failAt !== undefined && session.audioSeconds >= failAt && !connection.closed) {
        end(1011, this.options.failureText ?? "Internal error");
      }
    };
    connection.onText = (text) => {
      let message: { type?: unknown } = {};
      try {
        message = JSON.parse(text) as { type?: unknown };
      } catch {
        return;
      }
      if (message.type !== "Terminate" || session.terminated) return;
      session.terminated = true;
      setTimeout(() => {
        const last: ScriptedTurn | null = inProgress;
        if (last !== null) say({ ...last, endOfTurn: true });
        send({
          type: "Termination",
          audio_duration_seconds: Math.round(session.audioSeconds),
          session_duration_seconds: Math.round(session.audioSeconds),
        });
        end(1000, "");
      }, this.options.terminationDelayMs ?? 200);
    };
  }
}

function turnMessage(
  transcript: string,
  order: number,
  { endOfTurn, formatted }: { endOfTurn: boolean; formatted: boolean },
): Record<string, unknown> {
  const words = transcript
    .split(/\s+/)
    .filter((word) => word !== "")
    .map((text, index) => ({
      start: index * 300,
      end: index * 300 + 250,
      text,
      confidence: 0.9,
      word_is_final: endOfTurn,
    }));
  return {
    type: "Turn",
    turn_order: order,
    turn_is_formatted: formatted,
    end_of_turn: endOfTurn,
    transcript,
    end_of_turn_confidence: endOfTurn ? 0.9 : 0.1,
    words,
    utterance: endOfTurn ? transcript : "",
  };
}

export async function startFakeStreamingService(
  options: FakeStreamingOptions = {},
  port = 0,
): Promise<FakeStreamingService> {
  const service = new FakeStreamingService(options);
  await service.listen(port);
  return service;
}
