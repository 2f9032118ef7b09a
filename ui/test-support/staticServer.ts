// Serves the built user interface from a folder the way the maker's server does, together with
// the page's service addresses (`service-addresses.json`) and, when given a streaming service,
// its token path relayed to that service with the caller's key, for browser tests.
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, sep } from "node:path";

const MIME_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".png": "image/png",
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

const STREAMING_TOKEN_PATH = "/assemblyai-streaming/v3/token";

/** Asks the streaming service for a token with the caller's key; its answer goes back unchanged. */
async function relayStreamingToken(service: string, search: string, authorization?: string) {
  const answer = await fetch(`${service}/v3/token${search}`, {
    headers: authorization === undefined ? {} : { authorization },
  });
  return { status: answer.status, body: await answer.text() };
}

export async function serveFolder(
  folder: string,
  serviceAddresses: (origin: string) => Record<string, string> = () => ({}),
  streamingService?: string,
): Promise<StaticServer> {
  let origin = "";
  const server = createServer((req, res) => {
    void (async () => {
      const requestUrl = new URL(req.url ?? "/", "http://page");
      const path = decodeURIComponent(requestUrl.pathname);
      if (path === STREAMING_TOKEN_PATH && streamingService !== undefined) {
        const relayed = await relayStreamingToken(
          streamingService,
          requestUrl.search,
          req.headers.authorization,
        );
        res.writeHead(relayed.status, { "content-type": MIME_TYPES[".json"] }).end(relayed.body);
        return;
      }
      if (path === "/service-addresses.json") {
        res.writeHead(200, { "content-type": MIME_TYPES[".json"] });
        res.end(JSON.stringify(serviceAddresses(origin)));
        return;
      }
      const file = normalize(join(folder, path === "/" ? "index.html" : path));
      if (!file.startsWith(normalize(folder) + sep)) {
        res.writeHead(403).end();
        return;
      }
      try {
        const body = await readFile(file);
        res.writeHead(200, {
          "content-type": MIME_TYPES[extname(file)] ?? "application/octet-stream",
        });
        res.end(body);
      } catch {
        res.writeHead(404).end("Not found");
      }
    })();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    url: origin,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
