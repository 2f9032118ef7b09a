// Finding the processes of an executable, and waiting for a condition with a time limit.
import { readdirSync, readlinkSync } from "node:fs";

/** Pids of the running processes whose executable is the file at `executable`. */
export function processesOf(executable) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === executable;
      } catch {
        return false;
      }
    })
    .map(Number);
}

/** Polls `check` until it gives a truthy value, which it resolves with; fails after `timeoutMs`. */
export async function waitFor(what, check, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
