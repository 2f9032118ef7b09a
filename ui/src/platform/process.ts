// Ending or restarting the application.
import { hostCall } from "./hostCall";
import type { ProcessService } from "./types";

export const process: ProcessService = {
  async relaunch() {
    await hostCall("process_relaunch");
  },
  async exit(code = 0) {
    await hostCall("process_exit", { code });
  },
};
