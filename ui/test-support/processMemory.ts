// Memory of a group of processes as the kernel counts it: the sum of their proportional set
// sizes (shared pages divided among the processes sharing them), read from /proc.
import { readdirSync, readFileSync } from "node:fs";

function readOr(path: string): string {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

/** Pids whose command line contains `marker`, with all their descendants. */
export function processTree(rootPids: number[], marker?: string): number[] {
  const parents = new Map<number, number>();
  const found = new Set(rootPids);
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    const stat = readOr(`/proc/${pid}/stat`);
    const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    parents.set(pid, parent);
    if (marker && readOr(`/proc/${pid}/cmdline`).includes(marker)) found.add(pid);
  }
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!found.has(pid) && found.has(parent)) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return [...found];
}

/** Sum of the processes' proportional set sizes, in bytes. */
export function pssBytes(pids: number[]): number {
  let kilobytes = 0;
  for (const pid of pids) {
    const line = readOr(`/proc/${pid}/smaps_rollup`)
      .split("\n")
      .find((text) => text.startsWith("Pss:"));
    if (line) kilobytes += Number(line.split(/\s+/)[1]);
  }
  return kilobytes * 1024;
}

/** Samples the group's memory every `intervalMs` until stopped; returns the peak. */
export function samplePeak(pids: () => number[], intervalMs = 50) {
  let peak = 0;
  const timer = setInterval(() => {
    peak = Math.max(peak, pssBytes(pids()));
  }, intervalMs);
  return {
    stop(): number {
      clearInterval(timer);
      return Math.max(peak, pssBytes(pids()));
    },
  };
}

/**
 * A process's proportional set size split into anonymous pages, file-backed pages and shared
 * memory (such as a sound server's memory pool), in bytes.
 */
export function pssParts(pid: number): { pss: number; anon: number; file: number; shmem: number } {
  const rollup = readOr(`/proc/${pid}/smaps_rollup`);
  const field = (name: string) =>
    Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0) * 1024;
  return {
    pss: field("Pss"),
    anon: field("Pss_Anon"),
    file: field("Pss_File"),
    shmem: field("Pss_Shmem"),
  };
}

/** CPU time the process has used so far (user and system), in clock ticks. */
export function cpuTicks(pid: number): number {
  const stat = readOr(`/proc/${pid}/stat`);
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return Number(fields[11] ?? 0) + Number(fields[12] ?? 0);
}

/** What a process of the desktop window is: the host itself or one of the engine's processes. */
export function processRole(pid: number, hostPid: number): string {
  if (pid === hostPid) return "host";
  // The engine's processes rewrite their titles: the arguments may be parted by spaces.
  const commandLine = readOr(`/proc/${pid}/cmdline`).split(/[\0 ]/);
  const type = commandLine.find((part) => part.startsWith("--type="))?.slice(7) ?? "other";
  const subType = commandLine
    .find((part) => part.startsWith("--utility-sub-type="))
    ?.slice(19)
    .split(".")[0];
  return subType ? `${type} (${subType})` : type;
}
