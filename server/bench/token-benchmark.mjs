// Streaming-token requests at a fixed concurrency through orvane-server against a fake token
// service that answers after 100 ms, and the same load through nginx as a plain reverse proxy
// (when /usr/sbin/nginx exists). Prints throughput, latency percentiles, failed requests, the
// proxy's peak resident memory and CPU time. Everything runs on 127.0.0.1, bounded in time.
// Usage: node token-benchmark.mjs ORVANE_SERVER FAKE_UPSTREAMS [seconds=10] [concurrency=200]
//                                [rounds=3]
import { spawn } from "node:child_process";
import { startFakeUpstreams, startProgram } from "../tests/support/processes.mjs";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { createServer } from "node:net";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import process from "node:process";
import { setTimeout as sleep } from "node:timers/promises";
import { processTree } from "./processTree.mjs";

const [serverBinary, fakesBinary, secondsArg = "10", concurrencyArg = "200", roundsArg = "3"] =
  process.argv.slice(2);
if (!serverBinary || !fakesBinary) {
  console.error(
    "usage: node token-benchmark.mjs ORVANE_SERVER FAKE_UPSTREAMS [seconds] [concurrency] [rounds]",
  );
  process.exit(2);
}
const seconds = Number(secondsArg);
const concurrency = Number(concurrencyArg);
const rounds = Number(roundsArg);
const latencyMs = 100;
const key = "bench-key";
const nginx = "/usr/sbin/nginx";
const ticksPerSecond = 100;

async function freePort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}


/** Peak resident kilobytes and CPU seconds of a process tree, read while it still runs. */
function usage(pid) {
  let peakKb = 0;
  let cpu = 0;
  for (const each of processTree(pid)) {
    const status = readFileSync(`/proc/${each}/status`, "utf8");
    peakKb += Number(status.match(/VmHWM:\s+(\d+)/)[1]);
    const fields = readFileSync(`/proc/${each}/stat`, "utf8").split(") ")[1].split(" ");
    cpu += (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
  }
  return { peakMb: peakKb / 1024, cpu };
}

async function load(port, pid) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  const latencies = [];
  let failures = 0;
  const request = () =>
    new Promise((resolve) => {
      const began = performance.now();
      const outgoing = http.get(
        {
          host: "127.0.0.1",
          port,
          agent,
          path: "/assemblyai-streaming/v3/token?expires_in_seconds=60",
          headers: { Authorization: key },
        },
        (response) => {
          response.resume();
          response.on("end", () => {
            if (response.statusCode === 200) latencies.push(performance.now() - began);
            else failures += 1;
            resolve();
          });
        },
      );
      outgoing.setTimeout(10_000, () => outgoing.destroy(new Error("timeout")));
      outgoing.on("error", () => {
        failures += 1;
        resolve();
      });
    });
  const before = usage(pid);
  const began = performance.now();
  const ends = began + seconds * 1000;
  const limit = concurrency * seconds * 20;
  let sent = 0;
  await Promise.all(
    Array.from({ length: concurrency }, async () => {
      while (performance.now() < ends && sent < limit) {
        sent += 1;
        await request();
      }
    }),
  );
  const elapsed = (performance.now() - began) / 1000;
  const after = usage(pid);
  agent.destroy();
  latencies.sort((a, b) => a - b);
  const at = (q) =>
    latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))] ?? NaN;
  return {
    throughput: latencies.length / elapsed,
    p50: at(0.5),
    p99: at(0.99),
    failures,
    peakMb: after.peakMb,
    cpu: after.cpu - before.cpu,
  };
}

function print(name, r) {
  console.log(
    `${name.padEnd(14)} ${r.throughput.toFixed(0).padStart(6)} req/s  p50 ${r.p50.toFixed(1)} ms  ` +
      `p99 ${r.p99.toFixed(1)} ms  failed ${r.failures}  peak RSS ${r.peakMb.toFixed(1)} MB  ` +
      `CPU ${r.cpu.toFixed(2)} s`,
  );
}

const work = mkdtempSync(join(tmpdir(), "token-benchmark-"));
const children = [];
try {
  const fakes = await startFakeUpstreams(fakesBinary, [
    "--streaming-key",
    key,
    "--token-latency-ms",
    String(latencyMs),
    "--threads",
    String(concurrency * 2 + 16),
  ]);
  children.push(fakes.child);
  const upstream = fakes.addresses.streaming;
  console.log(
    `${concurrency} concurrent token requests, ${rounds} rounds of ${seconds} s each, ` +
      `upstream latency ${latencyMs} ms; load average ${loadavg()
        .map((l) => l.toFixed(1))
        .join(" ")}, ` +
      `${cpus().length} cores`,
  );

  const server = startProgram(
    serverBinary,
    [],
    {
      ORVANE_SERVER_PORT: "0",
      ORVANE_STREAMING_TOKEN_URL: upstream,
    },
    "stderr",
    /listening on http:\/\/127\.0\.0\.1:(\d+)/,
  );
  children.push(server.child);
  const runs = [
    { name: "orvane-server", port: Number((await server.ready)[1]), pid: server.child.pid },
  ];

  if (existsSync(nginx)) {
    const port = await freePort();
    const upstreamHost = upstream.replace("http://", "");
    // The reference: nginx as a plain reverse proxy with kept-alive upstream connections, as the
    // server keeps its own.
    writeFileSync(
      join(work, "nginx.conf"),
      `
daemon off;
worker_processes auto;
pid ${work}/nginx.pid;
error_log ${work}/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path ${work}/body;
  proxy_temp_path ${work}/proxy;
  fastcgi_temp_path ${work}/fastcgi;
  uwsgi_temp_path ${work}/uwsgi;
  scgi_temp_path ${work}/scgi;
  keepalive_requests 1000;
  upstream tokens { server ${upstreamHost}; keepalive 256; }
  server {
    listen 127.0.0.1:${port};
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
    runs.push({ name: "nginx", port, pid: reference.pid });
  } else {
    console.log("nginx         not installed (apt-get install nginx-light): no reference run");
  }
  await sleep(700);

  // Rounds alternate between the two, so that a change in the machine's load falls on both.
  const results = new Map(runs.map((run) => [run.name, []]));
  for (let round = 0; round < rounds; round += 1) {
    for (const run of runs) {
      const result = await load(run.port, run.pid);
      results.get(run.name).push(result);
      print(run.name, result);
    }
  }
  if (runs.length === 2) {
    const median = (name, field) => {
      const values = results
        .get(name)
        .map((r) => r[field])
        .sort((a, b) => a - b);
      return values[Math.floor(values.length / 2)];
    };
    const ratio = (field) => median("orvane-server", field) / median("nginx", field);
    console.log(
      `orvane-server / nginx (medians of ${rounds} rounds): throughput ${ratio("throughput").toFixed(2)}, ` +
        `p99 ${ratio("p99").toFixed(2)}, peak RSS ${ratio("peakMb").toFixed(2)}, CPU ${ratio("cpu").toFixed(2)}`,
    );
  }
} finally {
  for (const child of children) child.kill("SIGTERM");
  await sleep(300);
  rmSync(work, { recursive: true, force: true });
}
