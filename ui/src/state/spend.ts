// What transcriptions have cost so far and the spend notice on show, with the actions that add a
// cost and acknowledge the notice.
import type { SettingsStorage } from "../services/settingsStorage";
import { acknowledgeNotice, addSpend, chooseNotice, loadSpend } from "../services/spend";
import { createStore, type Store } from "./store";

export interface SpendState {
  spend: number;
  acknowledged: number[];
  /** The threshold whose notice shows, or null. */
  notice: number | null;
}

export interface SpendStore extends Store<SpendState> {
  /** Adds a transcription's cost to the stored total. */
  add(amount: number): void;
  /** The user has read the notice on show; the next unread threshold shows, if any. */
  acknowledge(): void;
}

export function createSpendStore(storage: SettingsStorage | undefined): SpendStore {
  const { spend, acknowledged } = loadSpend(storage);
  const store = createStore<SpendState>({
    spend,
    acknowledged,
    notice: chooseNotice(spend, acknowledged, null),
  });
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    add(amount) {
      const total = addSpend(storage, amount);
      store.setState((state) => ({
        spend: total,
        notice: chooseNotice(total, state.acknowledged, state.notice),
      }));
    },
    acknowledge() {
      const { notice, acknowledged, spend } = store.getState();
      if (notice === null) return;
      const updated = acknowledgeNotice(storage, notice, acknowledged);
      store.setState({ acknowledged: updated, notice: chooseNotice(spend, updated, null) });
    },
  };
}
