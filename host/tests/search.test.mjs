// End-to-end test of the transcript search through the page: the real `orvane` under the test
// environment's Xvfb, its search commands called through window.__orvane over DevTools, on a
// data folder of real files.
// Usage: node --experimental-websocket search.test.mjs ORVANE
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startHost } from "./support/host.mjs";

const [orvane] = process.argv.slice(2);

describe("transcript search through the page", () => {
  let host;
  let page;
  let data;

  const call = (expression) =>
    page.evaluate(`(async () => {
      try { return { value: await (${expression}) }; }
      catch (error) { return { error: error instanceof Error ? error.message : String(error) }; }
    })()`);
  const invoke = (command, args) =>
    call(`window.__orvane.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);
  // Resolves in the page once the index reports a finished pass after `action` ran.
  const afterPass = (action) =>
    call(`new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no finished pass of the index")), 60000);
      const stop = window.__orvane.listen("search-index-progress", (progress) => {
        if (progress.state === "ready") { clearTimeout(timer); stop(); resolve(progress); }
      });
      Promise.resolve().then(() => (${action})).catch(reject);
    })`);
  const write = (relative, text) => {
    mkdirSync(join(data, relative, ".."), { recursive: true });
    writeFileSync(join(data, relative), text);
  };
  const recordingsFound = async (query) => {
    const found = await invoke("search_query", { query });
    assert.equal(found.error, undefined);
    return found.value.matches.map((match) => match.recording).sort();
  };

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    host = await startHost(orvane);
    page = host.cdp;
    await page.send("Runtime.enable");
    await page.waitFor("window.__orvane !== undefined && window.__orvane.invoke !== undefined");
    data = join(host.home, "Orvane");
    write("Планёрка/Планёрка.txt", "[00:05] Speaker A:\nДобрый день.\n\n[12:05] Анна:\nВыручки за квартал выросли.");
    write("Созвон/Созвон.txt", "[00:07] Борис:\nРелиз будет, но в марте отпуск.");
    write("Проекты/Ярлык/заметка.txt", "выручка");
  });

  after(async () => {
    await host?.stop();
  });

  test("builds the index in the application's own folder and finds word forms with snippets", async () => {
    const progress = await afterPass(
      `window.__orvane.invoke("search_sync", { folder: ${JSON.stringify(data)} })`,
    );
    assert.deepEqual(progress.value, { state: "ready", done: 2, total: 2 });
    assert.ok(existsSync(join(host.home, ".local/share/Orvane/search/transcripts.sqlite")));
    assert.deepEqual(readdirSync(data).sort(), ["Проекты", "Планёрка", "Созвон"].sort());

    const found = await invoke("search_query", { query: "выручка" });
    assert.equal(found.value.matches.length, 1);
    const [match] = found.value.matches;
    assert.equal(match.recording, "Планёрка");
    const snippets = await invoke("search_snippets", { query: "выручка", turns: [match.turn] });
    assert.deepEqual(snippets.value, [
      {
        turn: match.turn,
        recording: "Планёрка",
        time: 725000,
        speaker: "Анна",
        parts: [
          { text: "Выручки", match: true },
          { text: " за квартал выросли.", match: false },
        ],
      },
    ]);
    assert.deepEqual(await recordingsFound("Анна"), ["Планёрка"]);
    assert.deepEqual(await recordingsFound('"в марте"'), ["Созвон"]);
    assert.deepEqual(await recordingsFound('"марте в"'), []);
    assert.deepEqual((await invoke("search_query", { query: "созвона" })).value.names, ["Созвон"]);
  });

  test("a transcript written, renamed or removed through the page is found at once", async () => {
    const file = join(data, "Созвон/Созвон.txt");
    await afterPass(
      `window.__orvane.fs.writeTextFile(${JSON.stringify(file)}, "[00:01] Анна:\\nвыручку посчитали")`,
    );
    assert.deepEqual(await recordingsFound("выручка"), ["Планёрка", "Созвон"]);
    await afterPass(
      `window.__orvane.fs.rename(${JSON.stringify(join(data, "Созвон"))}, ${JSON.stringify(join(data, "Итоги"))})`,
    );
    await afterPass(
      `window.__orvane.fs.rename(${JSON.stringify(join(data, "Итоги/Созвон.txt"))}, ${JSON.stringify(join(data, "Итоги/Итоги.txt"))})`,
    );
    assert.deepEqual(await recordingsFound("выручка"), ["Итоги", "Планёрка"]);
    await afterPass(
      `window.__orvane.fs.remove(${JSON.stringify(join(data, "Итоги"))}, { recursive: true })`,
    );
    assert.deepEqual(await recordingsFound("выручка"), ["Планёрка"]);
  });

  test("bad input is refused with a clear error and user text is never query syntax", async () => {
    assert.match((await invoke("search_sync", { folder: "/etc" })).error, /forbidden path: \/etc/);
    assert.match((await invoke("search_query", {})).error, /query/);
    assert.match((await invoke("search_query", { query: "я".repeat(1001) })).error, /longer than/);
    assert.match((await invoke("search_snippets", { query: "a", turns: [-1] })).error, /turn/);
    for (const query of ["'); DROP TABLE recordings;--", 'NEAR("a" "b")', "*", '"', "text:x OR"]) {
      const found = await invoke("search_query", { query });
      assert.equal(found.error, undefined, query);
    }
    assert.deepEqual(await recordingsFound("выручка"), ["Планёрка"]);
  });
});
