// A host's top-level window on the test display, looked at and closed with the x11_window helper
// as a window manager would (tests and benchmarks run without one). Other hosts may show windows
// of the same title on the display; the host's process id keeps them apart.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function hostWindow(x11Window, pid) {
  /** "viewable", "unmapped" or "absent". */
  async function state() {
    const { stdout } = await run(x11Window, ["state", "Orvane", String(pid)]);
    return stdout.trim();
  }

  return {
    state,

    async waitFor(wanted, timeoutMs = 10000) {
      const deadline = Date.now() + timeoutMs;
      while ((await state()) !== wanted) {
        if (Date.now() > deadline)
          throw new Error(`the window did not become ${wanted}`);
        await sleep(100);
      }
    },

    // Closes the window as its close button does. Without a window manager Qt may miss a close
    // request that arrives while it is still settling a freshly shown window, so the request is
    // repeated, as a user would click again.
    async close(timeoutMs = 10000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        await run(x11Window, ["close", "Orvane", String(pid)]).catch(() => {});
        await sleep(300);
        if ((await state()) === "unmapped") return;
        if (Date.now() > deadline)
          throw new Error("the window did not hide on close");
      }
    },
  };
}
