// A D-Bus session bus of a test's own, and programs that serve on it: what is on the bus (a file
// manager, a tray) then belongs to this test alone.
import { spawn, type ChildProcess } from "node:child_process";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";

export interface BusProgram {
  child: ChildProcess;
  /** Lines the program has printed so far, "ready" left out. */
  lines: string[];
  stop(): Promise<void>;
}

function stopped(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once("exit", () => done());
    child.kill("SIGTERM");
  });
}

/** Starts `program` and resolves once it printed `readyLine` (or the bus address). */
function startPrinting(
  program: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  isReady: (line: string) => boolean,
): Promise<BusProgram & { first: string }> {
  const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "inherit"] });
  const lines: string[] = [];
  return new Promise((resolve, reject) => {
    let first: string | null = null;
    createInterface({ input: child.stdout! }).on("line", (line) => {
      if (first === null && isReady(line)) {
        first = line;
        resolve({ child, lines, first, stop: () => stopped(child) });
      } else lines.push(line);
    });
    child.once("error", reject);
    child.once("exit", (code) => {
      if (first === null) reject(new Error(`${program} ended (${code}) before it was ready`));
    });
  });
}

export interface SessionBus {
  address: string;
  stop(): Promise<void>;
}

export async function startSessionBus(): Promise<SessionBus> {
  const daemon = await startPrinting(
    "dbus-daemon",
    ["--session", "--nofork", "--print-address=1"],
    process.env,
    (line) => line.includes("="),
  );
  return { address: daemon.first.trim(), stop: daemon.stop };
}

/** The stand-in file manager built beside the host binary, serving on `bus`. */
export async function startFileManager(hostBinary: string, bus: SessionBus): Promise<BusProgram> {
  return startPrinting(
    join(dirname(hostBinary), "file_manager_stand_in"),
    [],
    { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    (line) => line === "ready",
  );
}
