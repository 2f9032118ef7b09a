// The call monitor over a microphone whose use is scripted in time, with the window's intervals.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { InputDeviceInfo } from "../../platform";
import { createCallMonitor } from "./callMonitor";

const POLL_MS = 2000;
const DEBOUNCE_MS = 5000;
const DEVICES: InputDeviceInfo[] = [
  { id: 1, name: "builtin_mic", is_running: true, channel_count: 1 },
  { id: 2, name: "usb_mic", is_running: false, channel_count: 2 },
];
const quiet = { log: () => {}, error: () => {} };

/** Busy from `from` to `to` (ms after the start); queries that fail in `failing` windows. */
function world(busy: [number, number][], failing: [number, number][] = []) {
  const starts: number[] = [];
  const ends: number[] = [];
  const passed: InputDeviceInfo[][] = [];
  const t0 = Date.now();
  const at = () => Date.now() - t0;
  const within = (spans: [number, number][]) =>
    spans.some(([from, to]) => at() >= from && at() < to);
  const monitor = createCallMonitor(
    {
      isMicrophoneInUse: async () => {
        if (within(failing)) throw new Error("host gone");
        return within(busy);
      },
      getAllInputDevices: async () => DEVICES,
    },
    quiet,
  );
  monitor.start({
    pollIntervalMs: POLL_MS,
    debounceMs: DEBOUNCE_MS,
    onCallStart: (devices) => {
      starts.push(at());
      passed.push(devices);
    },
    onCallEnd: () => ends.push(at()),
  });
  return { monitor, starts, ends, passed };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("call monitor", () => {
  it.each([
    ["busy for 3 s", [[1000, 4000]], [], []],
    ["busy from 1 s to 61 s", [[1000, 61_000]], [[6000, 8000]], [[62_000, 65_000]]],
    [
      "two calls",
      [
        [1000, 21_000],
        [30_000, 50_000],
      ],
      [
        [6000, 8000],
        [35_000, 37_000],
      ],
      [
        [22_000, 25_000],
        [51_000, 54_000],
      ],
    ],
  ] as const)(
    "%s: starts and stops within the expected windows after the edges",
    async (_, busy, startWindows, endWindows) => {
      const w = world(busy.map(([a, b]) => [a, b]));
      await vi.advanceTimersByTimeAsync(90_000);
      expect(w.starts).toHaveLength(startWindows.length);
      w.starts.forEach((time, i) => {
        expect(time).toBeGreaterThanOrEqual(startWindows[i]![0]);
        expect(time).toBeLessThanOrEqual(startWindows[i]![1]);
      });
      expect(w.ends).toHaveLength(endWindows.length);
      w.ends.forEach((time, i) => {
        expect(time).toBeGreaterThanOrEqual(endWindows[i]![0]);
        expect(time).toBeLessThanOrEqual(endWindows[i]![1]);
      });
    },
  );

  it("passes on only the running devices", async () => {
    const w = world([[0, 30_000]]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(w.passed).toEqual([[DEVICES[0]]]);
  });

  it("a single failed query during a call does not end it: the re-check finds the microphone in use", async () => {
    const w = world([[0, 60_000]], [[19_000, 21_000]]);
    await vi.advanceTimersByTimeAsync(50_000);
    expect(w.ends).toEqual([]);
    // The use seen again after the failure is a new rising edge; the recorder ignores a start
    // while it records.
    expect(w.starts).toEqual([7000, 27_000]);
  });

  it("a stopped monitor starts and ends nothing, also from checks already waiting", async () => {
    const w = world([[1000, 61_000]]);
    await vi.advanceTimersByTimeAsync(3000);
    w.monitor.stop();
    await vi.advanceTimersByTimeAsync(90_000);
    expect([w.starts, w.ends]).toEqual([[], []]);
  });
});
