// The built page served by the real orvane-server in Debian's Chromium (playwright-core), with
// the fake streaming-token service behind the server: the page loads under its content policy,
// a key entered in the page reaches the token service through the server, and the download
// link answers with the installer.
// Needs ORVANE_SERVER_BINARY, ORVANE_FAKE_UPSTREAMS and ORVANE_UI_DIST_DIR.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import process from "node:process";
import { once } from "node:events";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { startFakeUpstreams, startProgram } from "./support/processes.mjs";

const repository = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const { chromium } = createRequire(join(repository, "ui", "package.json"))("playwright-core");
const screenshotDir = process.env.ORVANE_SCREENSHOT_DIR ?? join(tmpdir(), "orvane-screenshots");
const userKey = "browser-user-key-0123456789WXYZ";
const installer = Buffer.alloc(300_000, 7);

let upstreams;
let server;
let browser;
let origin;
let folder;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "maker-server-browser-"));
  mkdirSync(join(folder, "dist"));
  writeFileSync(join(folder, "dist", "latest.dmg"), installer);
  writeFileSync(join(folder, "dist", "latest.json"), JSON.stringify({ version: "0.2.5" }));

  upstreams = await startFakeUpstreams(process.env.ORVANE_FAKE_UPSTREAMS, [
    "--streaming-key",
    userKey,
  ]);
  const { addresses } = upstreams;
  server = startProgram(
    process.env.ORVANE_SERVER_BINARY,
    [],
    {
      ORVANE_SERVER_PORT: "0",
      ORVANE_SERVER_UI_DIR: process.env.ORVANE_UI_DIST_DIR,
      ORVANE_SERVER_DIST_DIR: join(folder, "dist"),
      ORVANE_STREAMING_TOKEN_URL: addresses.streaming,
      ORVANE_PYANNOTE_URL: addresses.pyannote,
      ORVANE_PYANNOTE_API_KEY: "test-pyannote-key",
    },
    "stderr",
    /listening on (http:\/\/\S+)/,
  );
  origin = (await server.ready)[1];

  browser = await chromium.launch({
    executablePath: process.env.ORVANE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  });
});

after(async () => {
  await browser?.close();
  upstreams?.child.kill("SIGTERM");
  if (server && server.child.exitCode === null) server.child.kill("SIGTERM");
  rmSync(folder, { recursive: true, force: true });
});

test("the page loads from the server, takes a key that reaches the token service, and links the installer", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "ru-RU" });
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });

  const response = await page.goto(`${origin}/`);
  assert.equal(response.status(), 200);
  assert.match(response.headers()["content-security-policy"], /connect-src 'self'/);
  await page.getByText("Просто транскрибируем аудио", { exact: true }).waitFor();

  const banner = page.getByTestId("api-key-banner");
  await banner.getByText("Ввести ключ").click();
  await banner.getByPlaceholder("Вставьте API ключ AssemblyAI").fill(userKey);
  await banner.getByRole("button", { name: "Сохранить" }).click();
  await page.getByText("API ключ сохранён").waitFor();
  assert.equal(
    await page
      .getByTestId("settings-line")
      .getByText(/^API ключ:/)
      .textContent(),
    "API ключ: ****WXYZ (сменить)",
  );

  // The page asks for a streaming token the way a live session does, with the stored key.
  const token = await page.evaluate(async () => {
    const key = localStorage.getItem("assemblyai_api_key");
    const answer = await fetch("/assemblyai-streaming/v3/token?expires_in_seconds=60", {
      headers: { Authorization: key },
    });
    return { status: answer.status, body: await answer.json() };
  });
  assert.equal(token.status, 200);
  assert.equal(token.body.expires_in_seconds, 60);
  assert.match(token.body.token, /^streaming-token-/);

  const link = page.getByRole("link", { name: /Скачать для Mac/ });
  const href = await link.evaluate((anchor) => anchor.href);
  assert.equal(href, `${origin}/dist/latest.dmg`);
  const download = await page.request.get(href);
  assert.equal(download.status(), 200);
  assert.equal(download.headers()["content-type"], "application/x-apple-diskimage");
  assert.deepEqual(Buffer.from(await download.body()), installer);

  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, "maker-server-browser.png") });
  await page.close();
  assert.deepEqual(problems, []);

  // A graceful stop; the log has one line per request and never the key.
  server.child.kill("SIGTERM");
  const [code] = await once(server.child, "exit");
  assert.equal(code, 0);
  const log = server.output();
  assert.match(log, /GET \/assemblyai-streaming\/v3\/token 200/);
  assert.match(log, /GET \/dist\/latest\.dmg 200 300000/);
  assert.ok(!log.includes(userKey), "the key is not in the server's log");
  assert.match(log, /orvane-server: stopped/);
});
