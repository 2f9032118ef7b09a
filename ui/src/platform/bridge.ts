// The page's side of the command bridge to the desktop host.
//
// The host serves the page under `orvane://localhost/` and hands it a web channel with one
// object, `orvane`: the page calls `call(message)` with {id, command, args} as JSON text and
// the host answers through its `replied` signal ({id, ok, value | error}); host events arrive
// through `eventEmitted(name, payload)`, the payload as JSON text.
//
// Desktop mode: the page is served under `orvane:` or the host's channel is present. In a plain
// browser there is no host: `invoke` rejects and `listen` never calls its handler.
import type { Unlisten } from "./types";

interface QtSignal<Args extends unknown[]> {
  connect(handler: (...args: Args) => void): void;
}

interface HostObject {
  call(message: string): void;
  replied: QtSignal<[string]>;
  eventEmitted: QtSignal<[string, string]>;
}

interface WebChannel {
  objects: Record<string, unknown>;
}

type WebChannelConstructor = new (
  transport: unknown,
  onReady: (channel: WebChannel) => void,
) => WebChannel;

interface HostConfig {
  serviceAddresses?: Record<string, string>;
  version?: string;
}

interface PageGlobals {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: WebChannelConstructor;
  __orvaneHostConfig?: HostConfig;
}

interface Reply {
  id: number;
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

interface PendingCall {
  resolve(value: unknown): void;
  reject(reason: string): void;
}

const page = globalThis as typeof globalThis & PageGlobals;
const pending = new Map<number, PendingCall>();
const listeners = new Map<string, Set<(payload: unknown) => void>>();
let nextCallId = 1;
let connection: Promise<HostObject> | null = null;

/** True in the desktop window, false in a plain browser. */
export function isDesktop(): boolean {
  return globalThis.location?.protocol === "orvane:" || page.qt?.webChannelTransport !== undefined;
}

/**
 * Calls a host command by name with a JSON object of arguments. Resolves with the command's
 * JSON value; rejects with the host's error text.
 */
export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  if (!isDesktop()) {
    return Promise.reject(`No host: ${command} is not available in a browser`);
  }
  return connect().then(
    (host) =>
      new Promise<T>((resolve, reject) => {
        const id = nextCallId++;
        pending.set(id, { resolve: (value) => resolve(value as T), reject });
        try {
          host.call(JSON.stringify({ id, command, args }));
        } catch (error) {
          pending.delete(id);
          reject(`Cannot send ${command} to the host: ${String(error)}`);
        }
      }),
  );
}

/** Calls `handler` with the payload of every host event of this name until stopped. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const handlers = listeners.get(event) ?? new Set<(payload: unknown) => void>();
  const registered = (payload: unknown) => handler(payload as T);
  handlers.add(registered);
  listeners.set(event, handlers);
  if (isDesktop()) {
    connect().catch((error: unknown) => console.error("[bridge]", error));
  }
  return () => {
    handlers.delete(registered);
  };
}

/** Resolves once the host's channel is connected (at once in a browser). */
export async function ready(): Promise<void> {
  if (isDesktop()) await connect();
}

/** The service addresses that the host hands the page, or undefined without a host. */
export function hostServiceAddresses(): Record<string, string> | undefined {
  return page.__orvaneHostConfig?.serviceAddresses;
}

/** The running application's version as the host reports it, or undefined without a host. */
export function hostVersion(): string | undefined {
  return page.__orvaneHostConfig?.version;
}

function connect(): Promise<HostObject> {
  connection ??= new Promise<HostObject>((resolve, reject) => {
    const transport = page.qt?.webChannelTransport;
    const Channel = page.QWebChannel;
    if (transport === undefined || Channel === undefined) {
      reject("Host bridge unavailable: the host's web channel is missing");
      return;
    }
    new Channel(transport, (channel) => {
      const host = channel.objects.orvane as HostObject | undefined;
      if (host === undefined) {
        reject("Host bridge unavailable: the host object is missing");
        return;
      }
      host.replied.connect(settle);
      host.eventEmitted.connect(dispatch);
      resolve(host);
    });
  });
  return connection;
}

function settle(message: string): void {
  let reply: Reply;
  try {
    reply = JSON.parse(message) as Reply;
  } catch {
    console.error("[bridge] Unreadable reply from the host:", message);
    return;
  }
  const call = pending.get(reply.id);
  if (call === undefined) return;
  pending.delete(reply.id);
  if (reply.ok) call.resolve(reply.value ?? null);
  else call.reject(typeof reply.error === "string" ? reply.error : String(reply.error));
}

function dispatch(event: string, payloadText: string): void {
  const handlers = listeners.get(event);
  if (handlers === undefined || handlers.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadText);
  } catch {
    console.error(`[bridge] Unreadable payload of ${event}:`, payloadText);
    return;
  }
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`[bridge] A listener of ${event} failed:`, error);
    }
  }
}
