// orvane-server beside Debian's nginx in the same invocation, on 127.0.0.1 only: nginx serves the
// same page folder and proxies the same fake token service. Prints one table:
//   - the page's index, its largest JS bundle and the token relay under wrk at 50 and 200
//     connections (req/s and p99, medians of the rounds, which alternate between the two);
//   - a fresh request's time while 10,000 idle kept-alive connections are open, and the memory
//     they cost;
//   - a normal request's time while 1,000 connections trickle their headers;
//   - the server's memory growth while three 400 MB uploads arrive at once (the server has no
//     voiceprint key, so each is received, read as a form and refused: nothing reaches a fake).
// Usage: node server-benchmark.mjs ORVANE_SERVER FAKE_UPSTREAMS PAGE_DIR [seconds=5] [rounds=3]
import { spawn, spawnSync } from "node:child_process";
import { freePort, startFakeUpstreams, startProgram } from "../tests/support/processes.mjs";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import process from "node:process";
import { setTimeout as sleep } from "node:timers/promises";
import { processTree } from "./processTree.mjs";

const [serverBinary, fakesBinary, pageDir, secondsArg = "5", roundsArg = "3"] =
  process.argv.slice(2);
if (!serverBinary || !fakesBinary || !pageDir) {
  console.error(
    "usage: node server-benchmark.mjs ORVANE_SERVER FAKE_UPSTREAMS PAGE_DIR [seconds] [rounds]",
  );
  process.exit(2);
}
const seconds = Number(secondsArg);
const rounds = Number(roundsArg);
const key = "bench-key";
const nginx = "/usr/sbin/nginx";
const idleCount = 10_000;
const trickleCount = 1_000;
const uploadBytes = 400 * 1024 * 1024;

const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");



/** Resident and peak resident megabytes of a process tree. */
function memory(pid) {
  let rss = 0;
  let peak = 0;
  for (const each of processTree(pid)) {
    const status = readFileSync(`/proc/${each}/status`, "utf8");
    rss += Number(status.match(/VmRSS:\s+(\d+)/)[1]) / 1024;
    peak += Number(status.match(/VmHWM:\s+(\d+)/)[1]) / 1024;
  }
  return { rss, peak };
}

/** wrk's req/s and p99 (ms) for one address. */
function wrk(url, connections, headers = []) {
  const args = ["-t2", `-c${connections}`, `-d${seconds}s`, "--latency", "--timeout", "10s"];
  for (const header of headers) args.push("-H", header);
  const run = spawnSync("wrk", [...args, url], { encoding: "utf8" });
  const out = run.stdout ?? "";
  const rate = Number(out.match(/Requests\/sec:\s+([\d.]+)/)?.[1] ?? NaN);
  const p99 = out.match(/\s99%\s+([\d.]+)(us|ms|s)\b/);
  const scale = { us: 0.001, ms: 1, s: 1000 };
  const errors = out.match(/Socket errors:.*|Non-2xx or 3xx responses: \d+/g) ?? [];
  return { rate, p99: p99 ? Number(p99[1]) * scale[p99[2]] : NaN, errors: errors.join("; ") };
}

/** Milliseconds for one request on a new connection. */
function timedRequest(port, path) {
  return new Promise((resolve, reject) => {
    const began = performance.now();
    const request = http.get({ host: "127.0.0.1", port, path, agent: false }, (response) => {
      response.resume();
      response.on("end", () => resolve(performance.now() - began));
    });
    request.setTimeout(30_000, () => request.destroy(new Error("timeout")));
    request.on("error", reject);
  });
}

async function medianRequest(port, path, count = 9) {
  const times = [];
  for (let i = 0; i < count; i += 1) times.push(await timedRequest(port, path));
  times.sort((a, b) => a - b);
  return times[Math.floor(count / 2)];
}

/** Opens `count` connections that each make one request and then stay open, idle. */
async function idleConnections(port, count) {
  const sockets = [];
  const request = "GET /healthz HTTP/1.1\r\nHost: bench\r\n\r\n";
  for (let start = 0; start < count; start += 500) {
    const batch = Array.from(
      { length: Math.min(500, count - start) },
      () =>
        new Promise((resolve, reject) => {
          const socket = net.connect(port, "127.0.0.1", () => socket.write(request));
          socket.once("data", () => resolve(socket));
          socket.once("error", reject);
        }),
    );
    sockets.push(...(await Promise.all(batch)));
  }
  return sockets;
}

/** Opens `count` connections that send a request's header a byte every 500 ms. */
async function tricklingConnections(port, count) {
  const sockets = [];
  for (let i = 0; i < count; i += 1) {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("error", () => {});
    sockets.push(socket);
  }
  await Promise.all(sockets.map((s) => new Promise((resolve) => s.once("connect", resolve))));
  for (const s of sockets) s.write("GET / HTTP/1.1\r\nHost: bench\r\nX-Slow: ");
  const timer = setInterval(() => {
    for (const s of sockets) if (!s.destroyed) s.write("a");
  }, 500);
  return { sockets, stop: () => clearInterval(timer) };
}

/** One multipart upload of `bytes` zero bytes, written as fast as the server takes it. */
function upload(port, bytes) {
  return new Promise((resolve, reject) => {
    const boundary = "benchboundary";
    const head = `--${boundary}\r\nContent-Disposition: form-data; name="audio"; filename="a.wav"\r\n\r\n`;
    const tail = `\r\n--${boundary}--\r\n`;
    const request = http.request({
      host: "127.0.0.1",
      port,
      method: "POST",
      path: "/api/pyannote/voiceprint",
      agent: false,
      headers: {
        "Content-Type": `multipart/form-data; boundary=${boundary}`,
        "Content-Length": head.length + bytes + tail.length,
      },
    });
    request.on("response", (response) => {
      response.resume();
      response.on("end", () => resolve(response.statusCode));
    });
    request.on("error", reject);
    const chunk = Buffer.alloc(1024 * 1024);
    let left = bytes;
    request.write(head);
    const pump = () => {
      while (left > 0) {
        const piece = left >= chunk.length ? chunk : chunk.subarray(0, left);
        left -= piece.length;
        if (!request.write(piece)) return request.once("drain", pump);
      }
      request.end(tail);
    };
    pump();
  });
}

function largestBundle() {
  const assets = join(pageDir, "assets");
  const scripts = readdirSync(assets).filter((name) => name.endsWith(".js"));
  scripts.sort((a, b) => statSync(join(assets, b)).size - statSync(join(assets, a)).size);
  return `/assets/${scripts[0]}`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (n, digits = 0) => (Number.isFinite(n) ? n.toFixed(digits) : "—");

const work = mkdtempSync(join(tmpdir(), "server-benchmark-"));
const children = [];
try {
  const fakes = await startFakeUpstreams(fakesBinary, ["--streaming-key", key, "--threads", "700"]);
  children.push(fakes.child);
  const upstream = fakes.addresses.streaming;
  console.log(`load average before: ${load()}; ${cpus().length} cores`);

  const server = startProgram(
    serverBinary,
    [],
    {
      ORVANE_SERVER_PORT: "0",
      ORVANE_SERVER_UI_DIR: pageDir,
      ORVANE_STREAMING_TOKEN_URL: upstream,
      ORVANE_PYANNOTE_API_KEY: "",
      ORVANE_SERVER_MAX_BODY_BYTES: String(uploadBytes + 1024 * 1024),
      // Every client of the benchmark comes from 127.0.0.1.
      ORVANE_SERVER_MAX_CONNECTIONS_PER_ADDRESS: "0",
      ORVANE_SERVER_HEADER_TIMEOUT_MS: "60000",
    },
    "stderr",
    /listening on http:\/\/127\.0\.0\.1:(\d+)/,
  );
  children.push(server.child);
  const ours = { name: "orvane-server", port: Number((await server.ready)[1]), pid: server.child.pid };
  // The server logs every request to standard error: from here on it is read and dropped.
  server.child.stderr.removeAllListeners("data");
  server.child.stderr.resume();

  const nginxPort = await freePort();
  writeFileSync(
    join(work, "nginx.conf"),
    `
daemon off;
worker_processes auto;
worker_rlimit_nofile 30000;
pid ${work}/nginx.pid;
error_log ${work}/error.log crit;
events { worker_connections 20000; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_header_timeout 60s;
  client_body_temp_path ${work}/body;
  proxy_temp_path ${work}/proxy;
  fastcgi_temp_path ${work}/fastcgi;
  uwsgi_temp_path ${work}/uwsgi;
  scgi_temp_path ${work}/scgi;
  upstream tokens { server ${upstream.replace("http://", "")}; keepalive 256; }
  server {
    listen 127.0.0.1:${nginxPort} backlog=4096;
    root ${pageDir};
    gzip_static on;
    etag on;
    location = /healthz { default_type application/json; return 200 '{"status":"ok"}'; }
    location /assemblyai-streaming/ {
      proxy_pass http://tokens/;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}`,
  );
  const reference = spawn(nginx, ["-c", join(work, "nginx.conf"), "-p", work], {
    stdio: "ignore",
  });
  children.push(reference);
  const theirs = { name: "nginx", port: nginxPort, pid: reference.pid };
  await sleep(1000);

  const bundle = largestBundle();
  const rows = [
    ["index", "/", []],
    ["page's JS bundle", bundle, ["Accept-Encoding: gzip"]],
    ["token relay", "/assemblyai-streaming/v3/token?expires_in_seconds=60", [`Authorization: ${key}`]],
  ];
  const table = [];
  for (const connections of [50, 200]) {
    for (const [label, path, headers] of rows) {
      const results = { [ours.name]: [], [theirs.name]: [] };
      for (let round = 0; round < rounds; round += 1) {
        for (const run of [ours, theirs])
          results[run.name].push(wrk(`http://127.0.0.1:${run.port}${path}`, connections, headers));
      }
      const summary = (name) => ({
        rate: median(results[name].map((r) => r.rate)),
        p99: median(results[name].map((r) => r.p99)),
        errors: results[name].map((r) => r.errors).filter(Boolean).join(" / "),
      });
      const a = summary(ours.name);
      const b = summary(theirs.name);
      table.push([
        `${label}, ${connections}`,
        `${fmt(a.rate)} req/s, p99 ${fmt(a.p99, 1)} ms${a.errors ? ` (${a.errors})` : ""}`,
        `${fmt(b.rate)} req/s, p99 ${fmt(b.p99, 1)} ms${b.errors ? ` (${b.errors})` : ""}`,
        `${fmt(a.rate / b.rate, 2)}`,
      ]);
      console.log(`${table.at(-1).join(" | ")}   (load ${load()})`);
    }
  }

  for (const run of [ours, theirs]) {
    const before = memory(run.pid).rss;
    const sockets = await idleConnections(run.port, idleCount);
    const growth = memory(run.pid).rss - before;
    const fresh = await medianRequest(run.port, "/healthz");
    for (const s of sockets) s.destroy();
    run.idle = `${fmt(fresh, 1)} ms, +${fmt(growth, 1)} MB`;
    await sleep(1000);
  }
  table.push([`${idleCount} idle keep-alive: a fresh request, memory`, ours.idle, theirs.idle, "—"]);
  console.log(`${table.at(-1).join(" | ")}   (load ${load()})`);

  for (const run of [ours, theirs]) {
    const trickle = await tricklingConnections(run.port, trickleCount);
    await sleep(1000);
    run.trickle = `${fmt(await medianRequest(run.port, "/"), 1)} ms`;
    trickle.stop();
    for (const s of trickle.sockets) s.destroy();
    await sleep(1000);
  }
  table.push([`${trickleCount} trickling headers: a normal request`, ours.trickle, theirs.trickle, "—"]);
  console.log(`${table.at(-1).join(" | ")}   (load ${load()})`);

  // The peak so far (idle connections) is forgotten: the growth counts from here.
  writeFileSync(`/proc/${ours.pid}/clear_refs`, "5");
  const before = memory(ours.pid).rss;
  const statuses = await Promise.all([0, 1, 2].map(() => upload(ours.port, uploadBytes)));
  const growth = memory(ours.pid).peak - before;
  table.push([
    "three 400 MB uploads at once: RSS growth",
    `+${fmt(growth, 1)} MB (answers ${statuses.join(", ")})`,
    "not run",
    "—",
  ]);

  console.log(`\nload average after: ${load()}; ${cpus().length} cores; wrk -t2, ${seconds} s, ${rounds} rounds, medians`);
  console.log("| | orvane-server | nginx | ratio |\n|---|---|---|---|");
  for (const row of table) console.log(`| ${row.join(" | ")} |`);
} finally {
  for (const child of children) child.kill("SIGTERM");
  await sleep(300);
  rmSync(work, { recursive: true, force: true });
}
