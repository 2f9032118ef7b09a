// Named secrets in the operating system's protected credential store, kept by the host. Calls
// reject with a text beginning "secret store unavailable" where no store can be reached.
import { hostCall } from "./hostCall";
import type { SecretsService } from "./types";

export const secrets: SecretsService = {
  get: (name) => hostCall<string | null>("secrets_get", { name }),
  async set(name, value) {
    await hostCall("secrets_set", { name, value });
  },
  async delete(name) {
    await hostCall("secrets_delete", { name });
  },
};
