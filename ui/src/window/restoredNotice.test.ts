import { describe, expect, it } from "vitest";
import { restoredNotice } from "./restoredNotice";

describe("restoredNotice", () => {
  it.each([
    ["", null],
    ["?other=1", null],
    ["?restored=crashed", "Процесс окна завершился аварийно (например, из-за нехватки памяти)."],
    ["?restored=killed&recording=1", "Процесс окна был остановлен системой. Запись продолжается."],
    ["?restored=%3Cscript%3E", "Процесс окна завершился."],
  ])("%s", (search, description) => {
    const notice = restoredNotice(search);
    if (description === null) expect(notice).toBeNull();
    else expect(notice).toMatchObject({ title: "Окно загружено заново", description });
  });
});
