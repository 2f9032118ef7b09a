import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { showToast, TOAST_HOVER_GRACE_MS, type ToastFunction } from "./toastShowing";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("toasts", () => {
  it("stand at the top right and are closed a grace period after their time, hovered or not", () => {
    const shown: unknown[] = [];
    const closed: unknown[] = [];
    const toast = Object.assign(
      (options: unknown) => {
        shown.push(options);
        return shown.length;
      },
      { close: (id: string | number) => void closed.push(id) },
    ) as ToastFunction;

    showToast(toast, { title: "Сохранено", status: "success", duration: 2000 });
    showToast(toast, { title: "Ошибка", status: "error", duration: 5000 });
    expect(shown).toEqual([
      expect.objectContaining({ title: "Сохранено", position: "top-right", isClosable: true }),
      expect.objectContaining({ title: "Ошибка", position: "top-right", duration: 5000 }),
    ]);
    vi.advanceTimersByTime(2000 + TOAST_HOVER_GRACE_MS - 1);
    expect(closed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(closed).toEqual([1]);
    vi.advanceTimersByTime(3000);
    expect(closed).toEqual([1, 2]);
  });
});
