// Live transcription over the transcription service's streaming interface: a short-lived token
// asked for with the user's key (the key itself never goes into the socket's address), one
// WebSocket per session, partial and final turns handed to callbacks. No reconnection: a closed
// socket ends the session. The session ends as the service documents it: "Terminate", then the
// turns still in progress, then "Termination" and the service's close; the client waits for
// that end a limited time and then closes the socket itself.

export const STREAMING_TOKEN_PATH = "/assemblyai-streaming/v3/token";
export const STREAMING_TOKEN_LIFETIME_SECONDS = 60;
export const STREAMING_SPEECH_MODEL = "whisper-rt";
export const STREAMING_SAMPLE_RATE = 16000;
export const MISSING_STREAMING_KEY_MESSAGE = "API ключ AssemblyAI не настроен";
export const EMPTY_TOKEN_MESSAGE = "AssemblyAI вернул пустой streaming-токен";
export const SOCKET_ERROR_MESSAGE = "WebSocket ошибка соединения";
export const STREAMING_ERROR_MESSAGE = "Ошибка стриминга";
/** Sent when the session ends: the service finishes the turns in progress and the session. */
export const TERMINATE_MESSAGE = JSON.stringify({ type: "Terminate" });
/** How long a stopped session waits for the service's last turns and "Termination". */
export const TERMINATION_WAIT_MS = 5000;

/** A finished turn of the running transcript. */
export interface LiveTurn {
  text: string;
  words: unknown[];
  /**
   * The service's number of the turn. With formatted turns one turn may end twice (its plain
   * text, then the formatted text), both under the same number.
   */
  turnOrder?: number;
  /** The text carries punctuation and casing. */
  formatted?: boolean;
}

export interface LiveSessionCallbacks {
  onPartial?: (text: string) => void;
  onFinal?: (turn: LiveTurn) => void;
  onError?: (error: Error) => void;
  onConnected?: () => void;
  onDisconnected?: () => void;
  /** The service has sent its last turns and ended the session ("Termination"). */
  onTerminated?: () => void;
}

export interface LiveSession {
  /** Sends one chunk of 16-bit PCM; dropped unless the socket is open. */
  sendAudio(chunk: ArrayBuffer): void;
  /**
   * Asks the service to terminate and resolves once it has ended the session, the socket has
   * closed, or the wait is over (the socket is then closed). Turns arriving meanwhile are still
   * handed to the callbacks. A socket still opening is closed at once without a message.
   */
  stop(): Promise<void>;
}

/** Answer of a token request in the desktop host, which cannot give its job a status code. */
interface RelayedFailure {
  failedStatus: number;
  failedText: string;
}

function isRelayedFailure(value: unknown): value is RelayedFailure {
  if (typeof value !== "object" || value === null) return false;
  const answer = value as Record<string, unknown>;
  return typeof answer.failedStatus === "number" && typeof answer.failedText === "string";
}

function tokenFailure(status: number, text: string): Error {
  return new Error(`Не удалось получить streaming-токен (${status}): ${text}`);
}

/**
 * Asks the origin that served the page for a streaming token. XMLHttpRequest rather than fetch:
 * the desktop window's own scheme is readable only that way.
 */
export function requestStreamingToken(apiKey: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open(
      "GET",
      `${STREAMING_TOKEN_PATH}?expires_in_seconds=${STREAMING_TOKEN_LIFETIME_SECONDS}`,
    );
    request.setRequestHeader("Authorization", apiKey);
    request.responseType = "text";
    request.onload = () => {
      const text = request.responseText;
      const succeeded = request.status >= 200 && request.status < 300;
      if (!succeeded) {
        reject(tokenFailure(request.status, text || request.statusText));
        return;
      }
      let answer: unknown;
      try {
        answer = JSON.parse(text);
      } catch {
        answer = null;
      }
      if (isRelayedFailure(answer)) {
        reject(tokenFailure(answer.failedStatus, answer.failedText));
        return;
      }
      const token = (answer as { token?: unknown } | null)?.token;
      if (typeof token !== "string" || token === "") {
        reject(new Error(EMPTY_TOKEN_MESSAGE));
        return;
      }
      resolve(token);
    };
    request.onerror = () =>
      reject(tokenFailure(request.status, request.statusText || "нет ответа от сервера"));
    request.send();
  });
}

/** The socket's address: the query's order is part of the service's contract. */
export function liveSessionUrl(streamingBaseUrl: string, token: string, speechModel: string) {
  const query = [
    `token=${encodeURIComponent(token)}`,
    `speech_model=${encodeURIComponent(speechModel)}`,
    `sample_rate=${STREAMING_SAMPLE_RATE}`,
    "encoding=pcm_s16le",
    "format_turns=true",
  ].join("&");
  return `${streamingBaseUrl.replace(/\/+$/, "")}/v3/ws?${query}`;
}

/** Hands one message of the service to the callbacks; anything unknown or not JSON is ignored. */
export function handleLiveMessage(data: unknown, callbacks: LiveSessionCallbacks): void {
  if (typeof data !== "string") return;
  let message: unknown;
  try {
    message = JSON.parse(data);
  } catch {
    return;
  }
  if (typeof message !== "object" || message === null) return;
  const fields = message as Record<string, unknown>;
  if (fields.type === "Turn") {
    const transcript = typeof fields.transcript === "string" ? fields.transcript : "";
    if (fields.end_of_turn === true) {
      const words = Array.isArray(fields.words) ? fields.words : [];
      const turn: LiveTurn = {
        text: transcript,
        words,
        formatted: fields.turn_is_formatted === true,
      };
      if (typeof fields.turn_order === "number") turn.turnOrder = fields.turn_order;
      callbacks.onFinal?.(turn);
    } else {
      callbacks.onPartial?.(transcript);
    }
  } else if (fields.type === "Error" || fields.type === "error") {
    const text =
      typeof fields.error === "string" && fields.error !== ""
        ? fields.error
        : typeof fields.message === "string" && fields.message !== ""
          ? fields.message
          : STREAMING_ERROR_MESSAGE;
    callbacks.onError?.(new Error(text));
  } else if (fields.type === "Termination") {
    callbacks.onTerminated?.();
  }
}

export interface LiveSessionAccess {
  apiKey: string;
  /** The streaming interface's base address (ws: or wss:). */
  streamingUrl: string;
  speechModel?: string;
  requestToken?: (apiKey: string) => Promise<string>;
  /** How long `stop` waits for the service's end; `TERMINATION_WAIT_MS` by default. */
  terminationWaitMs?: number;
}

/** Opens a session; it is returned before the socket has opened. */
export async function openLiveSession(
  callbacks: LiveSessionCallbacks,
  access: LiveSessionAccess,
): Promise<LiveSession> {
  if (!access.apiKey) throw new Error(MISSING_STREAMING_KEY_MESSAGE);
  const token = await (access.requestToken ?? requestStreamingToken)(access.apiKey);
  const socket = new WebSocket(
    liveSessionUrl(access.streamingUrl, token, access.speechModel ?? STREAMING_SPEECH_MODEL),
  );
  socket.binaryType = "arraybuffer";
  let ended: () => void = () => {};
  const end = new Promise<void>((resolve) => (ended = resolve));
  socket.onopen = () => callbacks.onConnected?.();
  socket.onclose = () => {
    ended();
    callbacks.onDisconnected?.();
  };
  socket.onerror = () => {
    callbacks.onError?.(new Error(SOCKET_ERROR_MESSAGE));
    socket.close();
  };
  socket.onmessage = (event: MessageEvent) =>
    handleLiveMessage(event.data, {
      ...callbacks,
      onTerminated: () => {
        ended();
        callbacks.onTerminated?.();
      },
    });
  return {
    sendAudio(chunk) {
      if (socket.readyState !== WebSocket.OPEN) return;
      try {
        socket.send(chunk);
      } catch {
        // A chunk that cannot be sent is lost, like one sent while the socket is not open.
      }
    },
    async stop() {
      if (socket.readyState !== WebSocket.OPEN) {
        socket.close();
        return;
      }
      socket.send(TERMINATE_MESSAGE);
      let timer: ReturnType<typeof setTimeout> | undefined;
      const waited = new Promise<void>((resolve) => {
        timer = setTimeout(resolve, access.terminationWaitMs ?? TERMINATION_WAIT_MS);
      });
      await Promise.race([end, waited]);
      clearTimeout(timer);
      socket.close();
    },
  };
}
