// Two orvane-server instances behind Debian's nginx with the shipped proxy rules
// (deploy/nginx/orvane-locations.conf), in front of the fakes of both upstream services: a
// token goes through one instance and a voiceprint through the other, and once one instance
// stops mid-run the proxy keeps answering from the other.
// Needs ORVANE_SERVER_BINARY and ORVANE_FAKE_UPSTREAMS; nginx at /usr/sbin/nginx.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import process from "node:process";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { freePort, startFakeUpstreams, startProgram } from "./support/processes.mjs";

const deploy = join(dirname(fileURLToPath(import.meta.url)), "..", "deploy");
const userKey = "scale-out-user-key-0123456789";
const pyannoteKey = "scale-out-pyannote-key";

let work;
let upstreams;
const instances = [];
let proxy;
let proxyUrl;


function startInstance(addresses) {
  const instance = startProgram(
    process.env.ORVANE_SERVER_BINARY,
    [],
    {
      ORVANE_SERVER_PORT: "0",
      ORVANE_STREAMING_TOKEN_URL: addresses.streaming,
      ORVANE_PYANNOTE_URL: addresses.pyannote,
      ORVANE_PYANNOTE_API_KEY: pyannoteKey,
      ORVANE_SERVER_JOB_POLL_INTERVAL_MS: "20",
    },
    "stderr",
    /listening on http:\/\/127\.0\.0\.1:(\d+)/,
  );
  return instance;
}

/** The proxy answers once it listens; until then a request fails to connect. */
async function waitForProxy(port) {
  for (;;) {
    try {
      const answer = await fetch(`http://127.0.0.1:${port}/healthz`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function token() {
  return fetch(`${proxyUrl}/assemblyai-streaming/v3/token?expires_in_seconds=60`, {
    headers: { Authorization: userKey },
  });
}

function voiceprint() {
  const form = new FormData();
  form.append("audio", new Blob([Buffer.alloc(200_000, 3)]), "clip.wav");
  return fetch(`${proxyUrl}/api/pyannote/voiceprint`, { method: "POST", body: form });
}

/** Which instance logged a line for `path`, once one has (the log line follows the answer). */
async function servedBy(path) {
  for (;;) {
    const found = instances.findIndex((i) => i.output().includes(` ${path} 200 `));
    if (found !== -1) return found;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), "maker-server-scale-out-"));
  upstreams = await startFakeUpstreams(process.env.ORVANE_FAKE_UPSTREAMS, [
    "--streaming-key",
    userKey,
    "--pyannote-key",
    pyannoteKey,
  ]);
  for (let i = 0; i < 2; i += 1) instances.push(startInstance(upstreams.addresses));
  const ports = await Promise.all(instances.map(async (i) => Number((await i.ready)[1])));

  const port = await freePort();
  proxyUrl = `http://127.0.0.1:${port}`;
  // The shipped rules log to the system's folder: the test's copy logs to its own.
  const rules = readFileSync(join(deploy, "nginx", "orvane-locations.conf"), "utf8").replace(
    "/var/log/nginx/orvane.log",
    join(work, "access.log"),
  );
  writeFileSync(join(work, "orvane-locations.conf"), rules);
  // One worker, so that nginx takes the instances in turn.
  writeFileSync(
    join(work, "nginx.conf"),
    `
daemon off;
worker_processes 1;
pid ${work}/nginx.pid;
error_log ${work}/error.log warn;
events { worker_connections 1024; }
http {
  client_body_temp_path ${work}/body;
  proxy_temp_path ${work}/proxy;
  fastcgi_temp_path ${work}/fastcgi;
  uwsgi_temp_path ${work}/uwsgi;
  scgi_temp_path ${work}/scgi;
  limit_conn_zone $binary_remote_addr zone=orvane_per_address:1m;
  log_format orvane '$remote_addr "$request_method $uri" $status';
  upstream orvane_servers {
    ${ports.map((p) => `server 127.0.0.1:${p} max_fails=3 fail_timeout=10s;`).join("\n    ")}
    keepalive 8;
  }
  server {
    listen 127.0.0.1:${port};
    include ${join(work, "orvane-locations.conf")};
  }
}`,
  );
  proxy = spawn("/usr/sbin/nginx", ["-c", join(work, "nginx.conf"), "-p", work], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  await waitForProxy(port);
});

after(async () => {
  proxy?.kill("SIGTERM");
  for (const instance of instances) instance.child.kill("SIGTERM");
  upstreams?.child.kill("SIGTERM");
  await Promise.all(
    [proxy, upstreams?.child, ...instances.map((i) => i.child)]
      .filter((child) => child && child.exitCode === null && child.signalCode === null)
      .map((child) => once(child, "exit")),
  );
  rmSync(work, { recursive: true, force: true });
});

test("a token goes through one instance and a voiceprint through the other", async () => {
  const tokenAnswer = await token();
  assert.equal(tokenAnswer.status, 200);
  assert.equal((await tokenAnswer.json()).expires_in_seconds, 60);
  const voiceprintAnswer = await voiceprint();
  assert.equal(voiceprintAnswer.status, 200, await voiceprintAnswer.clone().text());
  assert.deepEqual(await voiceprintAnswer.json(), { voiceprint: "vp:200000" });

  const tokenInstance = await servedBy("/assemblyai-streaming/v3/token");
  const voiceprintInstance = await servedBy("/api/pyannote/voiceprint");
  assert.notEqual(tokenInstance, voiceprintInstance);
});

test("the proxy keeps answering when one instance stops mid-run", async () => {
  let stopped;
  const statuses = [];
  for (let i = 0; i < 40; i += 1) {
    if (i === 10) {
      // Stopped while tokens are still being asked for, in parallel with the next ones.
      instances[0].child.kill("SIGTERM");
      stopped = once(instances[0].child, "exit");
    }
    const batch = await Promise.all([token(), token()]);
    statuses.push(...batch.map((answer) => answer.status));
  }
  await stopped;
  const after = await Promise.all([token(), voiceprint(), token(), voiceprint()]);
  statuses.push(...after.map((answer) => answer.status));
  assert.deepEqual(
    statuses.filter((status) => status !== 200),
    [],
  );
});
