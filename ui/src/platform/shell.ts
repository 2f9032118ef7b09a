// Named programs (`ln`, `open`) run to their end, and links opened with the default handler.
import { hostCall } from "./hostCall";
import type { ProgramOutput, ShellService } from "./types";

export const shell: ShellService = {
  run: (program, args) => hostCall<ProgramOutput>("shell_run", { program, args }),
  async openUrl(url) {
    await hostCall("shell_open_url", { url });
  },
};
