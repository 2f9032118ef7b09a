import { describe, expect, it } from "vitest";
import { MemoryStorage } from "../../test-support/memoryStorage";
import { SPEND_SETTING } from "../services/spend";
import { createSpendStore } from "./spend";

describe("spend store", () => {
  it("shows the notice of each threshold passed, in turn as each is acknowledged", () => {
    const storage = new MemoryStorage();
    storage.setItem(SPEND_SETTING, "4");
    const spend = createSpendStore(storage);
    expect(spend.getState()).toEqual({ spend: 4, acknowledged: [], notice: null });
    spend.add(7);
    const shown = [spend.getState().notice];
    spend.acknowledge();
    shown.push(spend.getState().notice);
    spend.acknowledge();
    shown.push(spend.getState().notice);
    expect(shown).toEqual([5, 10, null]);
    expect(createSpendStore(storage).getState()).toEqual({
      spend: 11,
      acknowledged: [5, 10],
      notice: null,
    });
  });

  it("shows a threshold passed before this start at once", () => {
    const storage = new MemoryStorage();
    storage.setItem(SPEND_SETTING, "15.5");
    expect(createSpendStore(storage).getState().notice).toBe(5);
  });
});
