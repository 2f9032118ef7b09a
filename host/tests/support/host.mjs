// Starts the real `orvane` for a test or a benchmark with a DevTools endpoint and a home folder
// of its own, and stops it by its pid.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { CdpSession, waitForPageSocket } from "./cdp.mjs";

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

// `options.home`: a home folder to use (and keep) instead of a new one. `options.port`: the
// DevTools port instead of a free one (a host that restarts takes its port again, so a test
// that restarts one picks a port outside the range free ports come from).
export async function startHost(orvane, extraEnv = {}, options = {}) {
  const home = options.home ?? mkdtempSync(join(tmpdir(), "orvane-host-test-"));
  const port = options.port ?? (await freePort());
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
    QTWEBENGINE_CHROMIUM_FLAGS: process.env.QTWEBENGINE_CHROMIUM_FLAGS ?? "--disable-gpu",
    ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: "1" } : {}),
    ...extraEnv,
  };
  const startedAt = Date.now();
  const child = spawn(orvane, [], {
    env,
    stdio: [
      "ignore",
      "inherit",
      process.env.ORVANE_TEST_HOST_LOG ? "inherit" : "pipe",
    ],
  });
  let stderr = "";
  child.stderr?.on("data", (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal })),
  );
  const host = {
    child,
    home,
    port,
    startedAt,
    exited,
    stderr: () => stderr,
    cdp: null,
    /**
     * Runs `expression`, which makes the application end (restart, quit), and resolves with the
     * exit once the process has ended. Its answer is not awaited: the process often ends before
     * the engine has sent it.
     */
    async endBy(expression, timeoutMs = 60000) {
      host.cdp.evaluate(expression).catch(() => {});
      let timer;
      const late = new Promise((resolve, reject) => {
        timer = setTimeout(
          () =>
            reject(
              new Error(
                `orvane (pid ${child.pid}) still runs ${timeoutMs / 1000} s after: ${expression}`,
              ),
            ),
          timeoutMs,
        );
      });
      try {
        return await Promise.race([exited, late]);
      } finally {
        clearTimeout(timer);
      }
    },
    async stop() {
      host.cdp?.close();
      if (child.exitCode === null && child.signalCode === null)
        child.kill("SIGTERM");
      await exited;
      if (!options.home) rmSync(home, { recursive: true, force: true });
    },
  };
  try {
    host.cdp = await CdpSession.connect(await waitForPageSocket(port));
  } catch (error) {
    await host.stop();
    throw new Error(`${error.message}\n--- orvane stderr\n${stderr}`);
  }
  return host;
}
