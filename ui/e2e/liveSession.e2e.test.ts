// The live session's client inside Chromium, with its real XMLHttpRequest and WebSocket: token
// answers as a table, and sessions against the local fake of the streaming service.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import {
  startFakeStreamingService,
  type FakeStreamingService,
} from "../test-support/fakeStreamingService";
import { bundleForPage } from "../test-support/pageBundle";
import { serveFolder, type StaticServer } from "../test-support/staticServer";

let folder: string;
let site: StaticServer;
let streaming: FakeStreamingService;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "orvane-live-session-"));
  writeFileSync(join(folder, "blank.html"), "<!doctype html><title>live</title>");
  streaming = await startFakeStreamingService({
    script: [
      { afterSeconds: 0.1, transcript: "прив", endOfTurn: false },
      { afterSeconds: 0.2, transcript: "привет", formatted: "Привет.", endOfTurn: true },
      { afterSeconds: 0.25, transcript: "пока", formatted: "Пока!", endOfTurn: false },
    ],
  });
  site = await serveFolder(folder, () => ({}), streaming.url);
  browser = await openBrowser();
  page = await browser.context.newPage();
  await page.goto(`${site.url}/blank.html`);
  await page.addScriptTag({
    content: await bundleForPage(join(__dirname, "liveSession.page.ts"), "liveSession"),
  });
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
  await streaming?.close();
  rmSync(folder, { recursive: true, force: true });
});

describe("streaming token", () => {
  it.each<[string, number, string, string]>([
    ["a token", 200, '{"token":"tok-1","expires_in_seconds":60}', "token tok-1"],
    ["an empty token", 200, '{"token":""}', "AssemblyAI вернул пустой streaming-токен"],
    ["no token", 200, "{}", "AssemblyAI вернул пустой streaming-токен"],
    ["an answer that is not JSON", 200, "ok", "AssemblyAI вернул пустой streaming-токен"],
    [
      "a refusal with a text",
      403,
      "Forbidden key",
      "Не удалось получить streaming-токен (403): Forbidden key",
    ],
    [
      "a refusal without a text",
      500,
      "",
      "Не удалось получить streaming-токен (500): Internal Server Error",
    ],
    ["no answer at all", 0, "", "Не удалось получить streaming-токен (0): нет ответа от сервера"],
    [
      "a refusal relayed by the desktop host",
      200,
      '{"failedStatus":401,"failedText":"Invalid API key"}',
      "Не удалось получить streaming-токен (401): Invalid API key",
    ],
  ])("%s", async (_name, status, body, expected) => {
    const seen: { url: string; authorization?: string }[] = [];
    await page.route("**/assemblyai-streaming/v3/token*", (route) => {
      seen.push({
        url: route.request().url(),
        authorization: route.request().headers().authorization,
      });
      // Status 0: the connection fails without an answer.
      if (status === 0) return route.abort("connectionrefused");
      return route.fulfill({ status, body, contentType: "application/json" });
    });
    try {
      const outcome = await page.evaluate(() =>
        window.liveSession.requestStreamingToken("key-1").then(
          (token) => `token ${token}`,
          (error: Error) => error.message,
        ),
      );
      expect(outcome).toBe(expected);
      expect(seen).toEqual([
        {
          url: `${site.url}/assemblyai-streaming/v3/token?expires_in_seconds=60`,
          authorization: "key-1",
        },
      ]);
    } finally {
      await page.unroute("**/assemblyai-streaming/v3/token*");
    }
  });
});

type Events = [string, string?][];

/** Runs a session in the page: `steps` is the body of an async function of the session. */
function runSession(
  steps: string,
  options: { token?: string; apiKey?: string; terminationWaitMs?: number } = {},
): Promise<Events> {
  return page.evaluate(
    async ({ steps, url, apiKey, token, terminationWaitMs }) => {
      const events: [string, string?][] = [];
      const closed = new Promise<void>((closedNow) => {
        void window.liveSession
          .openLiveSession(
            {
              onConnected: () => events.push(["connected"]),
              onDisconnected: () => {
                events.push(["disconnected"]);
                closedNow();
              },
              onPartial: (text) => events.push(["partial", text]),
              onFinal: (turn) =>
                events.push([
                  "final",
                  [turn.turnOrder, turn.formatted ? "formatted" : "", turn.text]
                    .filter((part) => part !== "")
                    .join(" "),
                ]),
              onError: (error) => events.push(["error", error.message]),
              onTerminated: () => events.push(["terminated"]),
            },
            {
              apiKey,
              streamingUrl: url,
              terminationWaitMs,
              ...(token === undefined ? {} : { requestToken: async () => token }),
            },
          )
          .then((session) =>
            new Function("session", "events", `return (async () => {${steps}})()`)(session, events),
          )
          .catch((error: Error) => {
            events.push(["failed", error.message]);
            closedNow();
          });
      });
      await closed;
      return events;
    },
    { steps, url: streaming.socketUrl, apiKey: options.apiKey ?? streaming.apiKey, ...options },
  );
}

describe("live session against the streaming service", () => {
  it("streams chunks, hands over partial and final turns, and on stop waits for the service's last turn and its end", async () => {
    const events = await runSession(`
      await new Promise((done) => setTimeout(done, 500));
      for (let i = 0; i < 3; i++) session.sendAudio(new ArrayBuffer(3200));
      await new Promise((done) => setTimeout(done, 500));
      await session.stop();
      events.push(["stopped"]);`);
    expect(events).toEqual([
      ["connected"],
      ["partial", "прив"],
      ["final", "0 привет"],
      ["final", "0 formatted Привет."],
      ["partial", "пока"],
      ["final", "1 пока"],
      ["final", "1 formatted Пока!"],
      ["terminated"],
      ["stopped"],
      ["disconnected"],
    ]);
    const session = streaming.sessions.at(-1)!;
    expect(session.chunks.map((chunk) => chunk.bytes)).toEqual([3200, 3200, 3200]);
    expect(session.terminated).toBe(true);
    expect(session.closeCode).toBe(1000);
  });

  it("a service that does not end the session in time is closed when the wait is over", async () => {
    streaming.options.terminationDelayMs = 3000;
    try {
      const events = await runSession(
        `await new Promise((done) => setTimeout(done, 500));
         for (let i = 0; i < 3; i++) session.sendAudio(new ArrayBuffer(3200));
         await new Promise((done) => setTimeout(done, 500));
         await session.stop();
         events.push(["stopped"]);`,
        { terminationWaitMs: 300 },
      );
      expect(events.slice(-3)).toEqual([["partial", "пока"], ["stopped"], ["disconnected"]]);
      expect(streaming.sessions.at(-1)!.terminated).toBe(true);
    } finally {
      streaming.options.terminationDelayMs = undefined;
    }
  });

  it("stop while the socket is still opening sends nothing and closes it", async () => {
    const before = streaming.sessions.length;
    const events = await runSession(`session.sendAudio(new ArrayBuffer(3200)); session.stop();`);
    expect(events.filter(([name]) => name === "connected")).toEqual([]);
    expect(events.at(-1)).toEqual(["disconnected"]);
    for (const session of streaming.sessions.slice(before)) {
      expect(session.chunks).toEqual([]);
      expect(session.terminated).toBe(false);
    }
  });

  it.each([
    ["a token the service did not issue is refused with 1008", { token: "not-issued" }, "", 1008],
    [
      "a chunk under 50 ms ends the session with 3007; later chunks are dropped quietly",
      {},
      `await new Promise((done) => setTimeout(done, 500));
       session.sendAudio(new ArrayBuffer(1280));
       await new Promise((done) => setTimeout(done, 300));
       session.sendAudio(new ArrayBuffer(3200));`,
      3007,
    ],
  ])("%s, after an error message", async (_name, options, steps, code) => {
    const events = await runSession(steps, options);
    expect(events.at(-1)).toEqual(["disconnected"]);
    expect(events.at(-2)?.[0]).toBe("error");
    expect(streaming.sessions.at(-1)!.closeCode).toBe(code);
  });

  it("without a key no token is asked for and no socket is opened", async () => {
    const requests = streaming.tokenRequests.length;
    const sessions = streaming.sessions.length;
    expect(await runSession("", { apiKey: "" })).toEqual([
      ["failed", "API ключ AssemblyAI не настроен"],
    ]);
    expect(streaming.tokenRequests.length).toBe(requests);
    expect(streaming.sessions.length).toBe(sessions);
  });
});
