// Starts the real `orvane` for a test or a benchmark with a DevTools endpoint and a home folder
// of its own, and stops it by its pid.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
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

// Each thread of a process with its name, state and the kernel function it waits in.
function threadsOf(pid) {
  const read = (path) => {
    try {
      return readFileSync(path, "utf8").trim();
    } catch {
      return "?";
    }
  };
  let tasks;
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return "(gone)";
  }
  return tasks
    .map((tid) => {
      const task = `/proc/${pid}/task/${tid}`;
      const state = read(`${task}/stat`)
        .replace(/^.*\) /, "")
        .split(" ")[0];
      return `${tid} ${read(`${task}/comm`)} ${state} ${read(`${task}/wchan`)}`;
    })
    .join("\n");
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
    QTWEBENGINE_CHROMIUM_FLAGS:
      process.env.QTWEBENGINE_CHROMIUM_FLAGS ?? "--disable-gpu",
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
    /** Ends the host with SIGTERM; one that does not end within `timeoutMs` is killed and
     *  reported with what its threads were waiting for. */
    async stop(timeoutMs = 30000) {
      host.cdp?.close();
      if (child.exitCode === null && child.signalCode === null)
        child.kill("SIGTERM");
      let timer;
      const ended = await Promise.race([
        exited,
        new Promise((resolve) => {
          timer = setTimeout(() => resolve(null), timeoutMs);
        }),
      ]);
      clearTimeout(timer);
      let stuck = null;
      if (ended === null) {
        stuck = new Error(
          `orvane (pid ${child.pid}) did not end within ${timeoutMs / 1000} s of SIGTERM; ` +
            `its threads:\n${threadsOf(child.pid)}\n--- orvane stderr\n${stderr.slice(-4000)}`,
        );
        child.kill("SIGKILL");
        await exited;
      }
      if (!options.home) rmSync(home, { recursive: true, force: true });
      if (stuck) throw stuck;
    },
  };
  try {
    host.cdp = await CdpSession.connect(await waitForPageSocket(port));
    host.cdp.describeEnd = () =>
      `; orvane (pid ${child.pid}) ${child.exitCode === null && child.signalCode === null ? "still runs" : `ended: code ${child.exitCode}, signal ${child.signalCode}`}\n--- orvane stderr\n${stderr.slice(-3000)}`;
  } catch (error) {
    await host.stop();
    throw new Error(`${error.message}\n--- orvane stderr\n${stderr}`);
  }
  return host;
}
