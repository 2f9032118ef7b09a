// Incremental display: the list shows a page at first and grows by a page near its end.

export const PAGE_SIZE = 30;

/** Distance from the visible bottom to the end of the content under which another page shows. */
export const LOAD_MORE_DISTANCE = 200;

export interface ScrollPosition {
  scrollTop: number;
  clientHeight: number;
  scrollHeight: number;
}

export function isNearEnd({ scrollTop, clientHeight, scrollHeight }: ScrollPosition): boolean {
  return scrollHeight - scrollTop - clientHeight < LOAD_MORE_DISTANCE;
}

/** The line under a list that shows fewer entries than pass, or null when all are shown. */
export function moreLine(visibleCount: number, passing: number): string | null {
  return passing > visibleCount
    ? `Показано ${visibleCount} из ${passing} — прокрутите для загрузки`
    : null;
}
