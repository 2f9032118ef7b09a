// The toast of a window that the host loaded again after its page's process ended (out of
// memory, a crash, killed): the host says why in the address it loads.
import type { Toast } from "../state/notices";

const REASONS: Record<string, string> = {
  crashed: "Процесс окна завершился аварийно (например, из-за нехватки памяти)",
  killed: "Процесс окна был остановлен системой",
  ended: "Процесс окна завершился",
};

/** The toast for the address's query, or null for a window that was loaded normally. */
export function restoredNotice(search: string): Toast | null {
  const query = new URLSearchParams(search);
  const reason = query.get("restored");
  if (reason === null) return null;
  const recording = query.get("recording") === "1" ? " Запись продолжается." : "";
  return {
    title: "Окно загружено заново",
    description: `${REASONS[reason] ?? REASONS.ended}.${recording}`,
    status: "warning",
    duration: 15000,
  };
}
