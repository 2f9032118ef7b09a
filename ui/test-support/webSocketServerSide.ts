// The server side of a WebSocket connection over a Node HTTP upgrade (RFC 6455): the opening
// handshake, unmasking of the client's frames, text and close frames out. Enough for the local
// fakes of streaming services: no extensions, no fragmented messages.
import { createHash } from "node:crypto";
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";

const HANDSHAKE_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

export interface ServerWebSocket {
  onText?: (text: string) => void;
  onBinary?: (bytes: Buffer) => void;
  /** The peer closed, or the connection ended; code 1005 when none was given. */
  onClose?: (code: number) => void;
  sendText(text: string): void;
  close(code: number, reason?: string): void;
  readonly closed: boolean;
}

function frame(opcode: number, payload: Buffer): Buffer {
  const length = payload.length;
  const header =
    length < 126
      ? Buffer.from([0x80 | opcode, length])
      : length < 0x10000
        ? Buffer.from([0x80 | opcode, 126, length >> 8, length & 0xff])
        : Buffer.concat([Buffer.from([0x80 | opcode, 127]), bigEndian64(length)]);
  return Buffer.concat([header, payload]);
}

function bigEndian64(value: number): Buffer {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64BE(BigInt(value));
  return bytes;
}

/** Completes the handshake of an upgrade request; null when it is no WebSocket request. */
export function acceptWebSocket(req: IncomingMessage, socket: Duplex): ServerWebSocket | null {
  const key = req.headers["sec-websocket-key"];
  if (typeof key !== "string" || req.headers.upgrade?.toLowerCase() !== "websocket") {
    socket.end("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    return null;
  }
  const accept = createHash("sha1")
    .update(key + HANDSHAKE_GUID)
    .digest("base64");
  socket.write(
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
      `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
  );
  if ("setNoDelay" in socket && typeof socket.setNoDelay === "function") socket.setNoDelay(true);

  let pending = Buffer.alloc(0);
  let closed = false;
  let closeReported = false;
  const reportClose = (code: number) => {
    if (closeReported) return;
    closeReported = true;
    connection.onClose?.(code);
  };
  const connection: ServerWebSocket = {
    sendText(text) {
      if (!closed) socket.write(frame(0x1, Buffer.from(text, "utf8")));
    },
    close(code, reason = "") {
      if (closed) return;
      closed = true;
      const payload = Buffer.alloc(2);
      payload.writeUInt16BE(code);
      socket.end(frame(0x8, Buffer.concat([payload, Buffer.from(reason, "utf8")])));
    },
    get closed() {
      return closed;
    },
  };

  socket.on("data", (data: Buffer) => {
    pending = Buffer.concat([pending, data]);
    for (;;) {
      if (pending.length < 2) return;
      const opcode = pending[0]! & 0x0f;
      const masked = (pending[1]! & 0x80) !== 0;
      let length = pending[1]! & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (pending.length < 4) return;
        length = pending.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (pending.length < 10) return;
        length = Number(pending.readBigUInt64BE(2));
        offset = 10;
      }
      const maskOffset = offset;
      if (masked) offset += 4;
      if (pending.length < offset + length) return;
      const payload = Buffer.from(pending.subarray(offset, offset + length));
      if (masked) {
        for (let i = 0; i < payload.length; i++) payload[i]! ^= pending[maskOffset + (i % 4)]!;
      }
      pending = pending.subarray(offset + length);
      if (opcode === 0x1) connection.onText?.(payload.toString("utf8"));
      else if (opcode === 0x2) connection.onBinary?.(payload);
      else if (opcode === 0x9) socket.write(frame(0xa, payload));
      else if (opcode === 0x8) {
        const code = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
        connection.close(code === 1005 ? 1000 : code);
        reportClose(code);
        return;
      }
    }
  });
  socket.on("close", () => {
    closed = true;
    reportClose(1006);
  });
  socket.on("error", () => socket.destroy());
  return connection;
}
