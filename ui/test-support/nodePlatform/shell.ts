import { execFile } from "node:child_process";
import { constants } from "node:os";
import type { NamedProgram, ProgramOutput, ShellService } from "../../src/platform/types";

export interface RecordedCall {
  program: NamedProgram | "openUrl";
  args: string[];
}

/**
 * Runs `ln` for real. Revealing a folder (`open`) and opening links only record the call: a test
 * machine has no file manager or browser to show them in (and Debian's /bin/open is openvt).
 */
export interface NodeShell extends ShellService {
  calls: RecordedCall[];
}

export function createNodeShell(): NodeShell {
  const shell: NodeShell = {
    calls: [],
    async run(program, args) {
      shell.calls.push({ program, args: [...args] });
      if (program === "open") return { code: 0, signal: null, stdout: "", stderr: "" };
      if (program !== "ln") throw new Error(`program not allowed: ${String(program)}`);
      return runProgram("ln", args);
    },
    async openUrl(url) {
      shell.calls.push({ program: "openUrl", args: [url] });
    },
  };
  return shell;
}

function runProgram(program: string, args: string[]): Promise<ProgramOutput> {
  return new Promise((resolve, reject) => {
    execFile(program, args, (error, stdout, stderr) => {
      if (typeof error?.code === "string") {
        reject(new Error(`failed to run ${program}: ${error.message}`));
        return;
      }
      const signal = error?.signal ? constants.signals[error.signal] : null;
      resolve({ code: error ? (error.code ?? null) : 0, signal, stdout, stderr });
    });
  });
}
