// What the maker's release side does for the updater, at test time: a minisign key made with
// Debian's minisign, signatures bound to a version, and a local update server (127.0.0.1 only)
// answering the manifest and the packages.
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";

export const PLATFORM = `linux-${process.arch === "x64" ? "x86_64" : process.arch === "arm64" ? "aarch64" : process.arch}`;

/** A new key pair in `folder`; `publicKey` is what ORVANE_UPDATE_PUBLIC_KEY takes. */
export function makeKey(folder) {
  mkdirSync(folder, { recursive: true });
  execFileSync(
    "minisign",
    ["-G", "-W", "-p", join(folder, "key.pub"), "-s", join(folder, "key.sec")],
    {
      stdio: "ignore",
    },
  );
  return {
    folder,
    publicKey: readFileSync(join(folder, "key.pub")).toString("base64"),
  };
}

/** The Base64 signature of `file` for `version`: the trusted comment names the version. */
export function sign(key, file, version) {
  execFileSync(
    "minisign",
    [
      "-S",
      "-s",
      join(key.folder, "key.sec"),
      "-m",
      file,
      "-x",
      `${file}.minisig`,
      "-t",
      `version:${version}`,
    ],
    { stdio: "ignore" },
  );
  return readFileSync(`${file}.minisig`).toString("base64");
}

/**
 * Serves /dist/latest.json (set by `offer`) and what is put in `files`: URL path → a file, or a
 * function (request, response) that answers the request itself. `manifestUrl` is what
 * ORVANE_UPDATE_MANIFEST_URL takes.
 */
export async function startUpdateServer() {
  const files = new Map();
  let manifest = {};
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    if (path === "/dist/latest.json") {
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify(manifest));
      return;
    }
    const file = files.get(path);
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    if (typeof file === "function") {
      file(request, response);
      return;
    }
    const body = readFileSync(file);
    response.writeHead(200, {
      "Content-Type": "application/gzip",
      "Content-Length": body.length,
    });
    response.end(body);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    manifestUrl: `${base}/dist/latest.json`,
    files,
    /** Offers `version` for this platform, at `path` on this server, with `signature`. */
    offer(version, path, signature) {
      manifest = {
        version,
        notes: "Исправления",
        pub_date: "2026-06-01T10:00:00Z",
        platforms: { [PLATFORM]: { url: `${base}${path}`, signature } },
      };
    },
    close() {
      server.close();
    },
  };
}
