import { beforeEach, describe, expect, it } from "vitest";
import { MemoryStorage } from "../../test-support/memoryStorage";
import {
  ACKNOWLEDGED_NOTICES_SETTING,
  SPEND_SETTING,
  acknowledgeNotice,
  addSpend,
  chooseNotice,
  loadSpend,
} from "./spend";
import { pricePerSecond } from "./transcriptionSettings";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
});

/** Acknowledges notices the way the window does and lists every notice shown. */
function walkNotices(spend: number, acknowledged: number[]): (number | null)[] {
  const shown: (number | null)[] = [];
  let notice = chooseNotice(spend, acknowledged, null);
  shown.push(notice);
  while (notice !== null) {
    acknowledged = acknowledgeNotice(storage, notice, acknowledged);
    notice = chooseNotice(spend, acknowledged, null);
    shown.push(notice);
  }
  return shown;
}

describe("spend notices", () => {
  it("shows every threshold passed in one step, lowest first, then none", () => {
    storage.setItem(SPEND_SETTING, "4.9");
    const { acknowledged } = loadSpend(storage);
    expect(chooseNotice(4.9, acknowledged, null)).toBeNull();
    const spend = addSpend(storage, 11.3);
    expect(spend).toBeCloseTo(16.2, 10);
    expect(walkNotices(spend, acknowledged)).toEqual([5, 10, 15, null]);
    expect(JSON.parse(storage.getItem(ACKNOWLEDGED_NOTICES_SETTING)!)).toEqual([5, 10, 15]);
  });

  it.each([
    ["5 acknowledged, spend 12", "12", "[5]", [10, null]],
    ["exactly 10 with 5 and 10 acknowledged", "10", "[5,10]", [null]],
    ["below every threshold", "4.999", null, [null]],
    ["all acknowledged out of order", "30", "[15,5,10]", [null]],
  ])("at start: %s", (_case, spendText, acknowledgedText, expected) => {
    storage.setItem(SPEND_SETTING, spendText);
    if (acknowledgedText) storage.setItem(ACKNOWLEDGED_NOTICES_SETTING, acknowledgedText);
    const { spend, acknowledged } = loadSpend(storage);
    expect(walkNotices(spend, acknowledged)).toEqual(expected);
  });

  it("keeps the current notice when no other threshold qualifies", () => {
    expect(chooseNotice(7, [5], 5)).toBe(5);
  });
});

describe("stored spend", () => {
  it.each([
    ["absent", null, null, { spend: 0, acknowledged: [] }],
    ["well formed", "16.2", "[5]", { spend: 16.2, acknowledged: [5] }],
    ["spend not a number", "abc", "[5]", { spend: 0, acknowledged: [5] }],
    ["spend negative", "-3", null, { spend: 0, acknowledged: [] }],
    ["spend infinite", "Infinity", null, { spend: 0, acknowledged: [] }],
    ["list not JSON", "1", "[5,", { spend: 1, acknowledged: [] }],
    ["list not a list", "1", '{"5":true}', { spend: 1, acknowledged: [] }],
    ["list with non-numbers", "1", '[5,"10",null,15]', { spend: 1, acknowledged: [5, 15] }],
  ])("%s", (_case, spendText, listText, expected) => {
    if (spendText !== null) storage.setItem(SPEND_SETTING, spendText);
    if (listText !== null) storage.setItem(ACKNOWLEDGED_NOTICES_SETTING, listText);
    expect(loadSpend(storage)).toEqual(expected);
  });

  it("adds each amount to the total stored at that moment and stores it rounded to 1e-9", () => {
    const hour = 3600;
    const first = addSpend(storage, hour * pricePerSecond("universal-2", true));
    expect(storage.getItem(SPEND_SETTING)).toBe("0.17");
    const second = addSpend(storage, hour * pricePerSecond("universal-3-pro", true));
    expect(first).toBe(0.17);
    expect(second).toBe(0.4);
    expect(Number(storage.getItem(SPEND_SETTING))).toBe(second);
    expect(storage.getItem(SPEND_SETTING)).toMatch(/^\d+(\.\d+)?$/);
  });

  it("replaces a damaged stored spend by the first amount added", () => {
    storage.setItem(SPEND_SETTING, "garbage");
    expect(addSpend(storage, 0.5)).toBe(0.5);
    expect(storage.getItem(SPEND_SETTING)).toBe("0.5");
  });
});
