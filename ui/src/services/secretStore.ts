// The host's protected credential store, as the window sees it. Every call may reject, for
// example when no store is reachable on this machine.
export interface SecretStore {
  get(name: string): Promise<string | null | undefined>;
  set(name: string, value: string): Promise<void>;
  delete(name: string): Promise<void>;
}
