// The running estimate of what transcriptions have cost, and the notices at 5, 10 and 15 USD.
//
// Damaged stored values never stop the window: a spend text that is not a finite, non-negative
// number reads as 0, and an acknowledged list that is not a JSON array reads as empty (entries
// that are not numbers are dropped).
import type { SettingsStorage } from "./settingsStorage";

export const SPEND_SETTING = "assemblyai_credits_used";
export const ACKNOWLEDGED_NOTICES_SETTING = "assemblyai_shown_notifications";
export const SPEND_THRESHOLDS: readonly number[] = [5, 10, 15];

export interface StoredSpend {
  spend: number;
  acknowledged: number[];
}

function readSpend(storage: SettingsStorage | undefined): number {
  const text = storage?.getItem(SPEND_SETTING);
  if (text === null || text === undefined || text.trim() === "") return 0;
  const value = Number(text);
  return Number.isFinite(value) && value >= 0 ? value : 0;
}

function readAcknowledged(storage: SettingsStorage | undefined): number[] {
  const text = storage?.getItem(ACKNOWLEDGED_NOTICES_SETTING);
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((n): n is number => typeof n === "number") : [];
  } catch {
    return [];
  }
}

export function loadSpend(storage: SettingsStorage | undefined): StoredSpend {
  return { spend: readSpend(storage), acknowledged: readAcknowledged(storage) };
}

/** Sums of binary fractions drift (0.16999999999999998): totals are kept to 1e-9 USD. */
const roundSpend = (value: number) => Math.round(value * 1e9) / 1e9;

/**
 * Adds the amount to the total stored at this moment and stores the sum at once; returns it.
 * Reading the stored total (not a copy held by a caller) keeps amounts of transcriptions that
 * complete close together from overwriting one another.
 */
export function addSpend(storage: SettingsStorage | undefined, amount: number): number {
  const total = roundSpend(
    readSpend(storage) + (Number.isFinite(amount) && amount > 0 ? amount : 0),
  );
  storage?.setItem(SPEND_SETTING, String(total));
  return total;
}

/** The notice to show: the lowest reached threshold not yet acknowledged, else `current`. */
export function chooseNotice(
  spend: number,
  acknowledged: readonly number[],
  current: number | null,
): number | null {
  const pending = SPEND_THRESHOLDS.find((t) => spend >= t && !acknowledged.includes(t));
  return pending ?? current;
}

/** Appends the shown threshold to the acknowledged list, stores the list and returns it. */
export function acknowledgeNotice(
  storage: SettingsStorage | undefined,
  notice: number,
  acknowledged: readonly number[],
): number[] {
  const updated = [...acknowledged, notice];
  storage?.setItem(ACKNOWLEDGED_NOTICES_SETTING, JSON.stringify(updated));
  return updated;
}
