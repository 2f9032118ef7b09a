// Starting the server and the fakes as programs of their own, for the browser test and the
// benchmark.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import process from "node:process";

/**
 * Starts a program; `ready` resolves with the match once its `stream` ("stdout" or "stderr")
 * matches `pattern`, and rejects if it exits first. `output()` is everything it wrote there.
 */
export function startProgram(path, args, env, stream, pattern) {
  const child = spawn(path, args, {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const ready = new Promise((resolve, reject) => {
    child[stream].on("data", (chunk) => {
      output += chunk;
      const match = output.match(pattern);
      if (match) resolve(match);
    });
    child.once("exit", (code) => reject(new Error(`${path} exited with ${code}: ${output}`)));
  });
  return { child, ready, output: () => output };
}

/** The fakes of the upstream services; resolves with the program and their addresses. */
export async function startFakeUpstreams(path, args = []) {
  const fakes = startProgram(path, args, {}, "stdout", /^(\{.*\})\n/m);
  const addresses = JSON.parse((await fakes.ready)[1]);
  return { ...fakes, addresses };
}

/** A TCP port on 127.0.0.1 that nothing listens on right now. */
export async function freePort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}
