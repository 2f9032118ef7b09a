// End-to-end tests of the desktop host: the real `orvane` under the test environment's Xvfb and
// session bus, driven over its DevTools endpoint, its tray read and clicked over D-Bus.
// Usage: node --experimental-websocket desktop.test.mjs ORVANE STATUS_NOTIFIER_WATCHER X11_WINDOW
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { startHost } from "./support/host.mjs";
import { startTrayWatcher } from "./support/tray.mjs";
import { hostWindow } from "./support/window.mjs";

const [orvane, watcherProgram, x11Window] = process.argv.slice(2);
const RED = [255, 239, 68, 68];

function upperRight(icon) {
  return icon.pixel(
    Math.round(icon.width * 0.82),
    Math.round(icon.height * 0.18),
  );
}

describe("desktop host", () => {
  let watcher;
  let server; // stands in for the maker's server
  let serverUrl;
  let host;
  let page;
  let tray;
  let window;

  before(async () => {
    if (!process.env.DISPLAY || !process.env.DBUS_SESSION_BUS_ADDRESS) {
      throw new Error("run inside tools/with-test-env");
    }
    watcher = await startTrayWatcher(watcherProgram);

    server = createServer((request, response) => {
      response.writeHead(200, {
        "Access-Control-Allow-Origin": "*",
        "Content-Type": "text/plain",
      });
      response.end("ok");
    });
    server.listen(0, "127.0.0.1");
    await once(server, "listening");
    serverUrl = `http://127.0.0.1:${server.address().port}`;

    host = await startHost(orvane, { ORVANE_SERVER_URL: serverUrl });
    window = hostWindow(x11Window, host.child.pid);
    page = host.cdp;
    await page.send("Runtime.enable");
    await page.waitFor(
      "document.readyState === 'complete' && window.__orvane !== undefined",
    );
    tray = await watcher.trayOf(host.child.pid);
  });

  after(async () => {
    await host?.stop();
    watcher?.stop();
    server?.close();
  });

  test(
    "serves the embedded page under orvane://localhost/ with its security policy",
    { timeout: 30000 },
    async () => {
      const facts = await page.evaluate(`(() => {
      const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
      return {
        url: location.href,
        charset: document.characterSet,
        secure: window.isSecureContext,
        policy: policy && policy.content,
        policyFirst: document.head.firstElementChild === policy,
        addresses: window.__orvane.serviceAddresses,
      };
    })()`);
      assert.equal(facts.url, "orvane://localhost/index.html");
      assert.equal(facts.charset, "UTF-8");
      assert.equal(facts.secure, true);
      assert.ok(
        facts.policyFirst,
        "the policy precedes every script of the page",
      );
      const directives = facts.policy
        .split("; ")
        .map((directive) => directive.split(" ")[0]);
      assert.deepEqual(directives, [
        "default-src",
        "script-src",
        "style-src",
        "font-src",
        "img-src",
        "connect-src",
        "frame-src",
        "media-src",
      ]);
      const connect = facts.policy
        .split("; ")
        .find((d) => d.startsWith("connect-src"))
        .split(" ");
      for (const source of [
        serverUrl,
        "https://api.assemblyai.com",
        "wss://streaming.assemblyai.com",
        "https://*.assemblyai.com",
      ]) {
        assert.ok(
          connect.includes(source),
          `connect-src admits ${source}: ${connect}`,
        );
      }
      assert.equal(facts.addresses.makerServerUrl, serverUrl);
      assert.equal(
        facts.addresses.transcriptionRestUrl,
        "https://api.assemblyai.com",
      );
    },
  );

  test(
    "the policy is enforced: the configured server is reachable, other hosts are not",
    { timeout: 30000 },
    async () => {
      const outcome = await page.evaluate(`new Promise((resolve) => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.blockedURI));
      const get = (url) => new Promise((done) => {
        const request = new XMLHttpRequest();
        request.open("GET", url);
        request.onload = () => done(request.status);
        request.onerror = () => done("error");
        request.send();
      });
      Promise.all([get(${JSON.stringify(serverUrl + "/")}), get("http://127.0.0.2:9/")])
        .then(([allowed, blocked]) => setTimeout(() => resolve({ allowed, blocked, violations }), 200));
    })`);
      assert.equal(outcome.allowed, 200);
      assert.equal(outcome.blocked, "error");
      assert.ok(
        outcome.violations.some((uri) => uri.startsWith("http://127.0.0.2")),
        JSON.stringify(outcome),
      );
    },
  );

  test(
    "embedded files carry their MIME types; an unknown path is not found",
    { timeout: 30000 },
    async () => {
      const outcome = await page.evaluate(`(() => {
      const get = (url) => new Promise((done) => {
        const request = new XMLHttpRequest();
        request.open("GET", url);
        request.onload = () => done({ status: request.status, type: request.getResponseHeader("content-type") });
        request.onerror = () => done("not found");
        request.send();
      });
      const script = document.querySelector("script[src]").getAttribute("src");
      return Promise.all([get("index.html"), get(script), get("no-such-file.js"), get("../../etc/passwd")]);
    })()`);
      assert.match(outcome[0].type, /^text\/html/);
      assert.match(outcome[1].type, /^text\/javascript/);
      assert.equal(outcome[2], "not found");
      assert.equal(outcome[3], "not found");
    },
  );

  test(
    "draws without loading a graphics driver",
    { timeout: 30000 },
    async () => {
      const maps = readFileSync(`/proc/${host.child.pid}/maps`, "utf8");
      const drivers = [
        ...new Set(
          maps
            .split("\n")
            .map((line) => line.split(/\s+/)[5] ?? "")
            .filter((path) =>
              /\/(libGLX_|libEGL_|libLLVM|libgallium|libglapi)[^/]*$|_dri\.so$/.test(
                path,
              ),
            ),
        ),
      ];
      assert.deepEqual(drivers, []);
    },
  );

  test(
    "update_tray_icon switches the tray between its idle and recording looks",
    { timeout: 30000 },
    async () => {
      assert.equal(await tray.tooltip(), "Orvane");
      const idle = await tray.icon();
      assert.equal(idle.width, 44);
      assert.equal(upperRight(idle)[0], 0, "no dot while idle");

      assert.equal(
        await page.evaluate(
          `window.__orvane.invoke("update_tray_icon", { isRecording: true })`,
        ),
        null,
      );
      assert.equal(await tray.tooltip(), "Orvane - Запись...");
      assert.deepEqual(upperRight(await tray.icon()), RED);

      await page.evaluate(
        `window.__orvane.invoke("update_tray_icon", { isRecording: false })`,
      );
      assert.equal(await tray.tooltip(), "Orvane");
      assert.equal(upperRight(await tray.icon())[0], 0);
    },
  );

  test(
    "bad calls are rejected with their reasons and change nothing",
    { timeout: 30000 },
    async () => {
      const rejection = (call) =>
        page.evaluate(
          `${call}.then((value) => ({ value }), (error) => ({ error }))`,
        );
      const cases = [
        [
          `window.__orvane.invoke("update_tray_icon", {})`,
          /invalid args `isRecording` for command `update_tray_icon`: .*missing required key isRecording/,
        ],
        [
          `window.__orvane.invoke("update_tray_icon", { isRecording: "yes" })`,
          /invalid args `isRecording` for command `update_tray_icon`: invalid type: string "yes", expected a boolean/,
        ],
        [
          `window.__orvane.invoke("update_tray_icon", [true])`,
          /invalid args for command `update_tray_icon`/,
        ],
        [
          `window.__orvane.invoke("no_such_command", {})`,
          /^command no_such_command not found$/,
        ],
      ];
      for (const [call, expected] of cases) {
        const outcome = await rejection(call);
        assert.equal(
          typeof outcome.error,
          "string",
          `${call} rejects with a string`,
        );
        assert.match(outcome.error, expected);
      }
      assert.equal(await tray.tooltip(), "Orvane");

      // Messages that are not calls at all are dropped; the host goes on answering. They go
      // through a channel of their own, which takes the transport over: the page is reloaded after.
      const answer =
        await page.evaluate(`new Promise((resolve) => new QWebChannel(qt.webChannelTransport, (channel) => {
      const bridge = channel.objects.orvane;
      for (const junk of ["{", "[]", "null", '{"id":"x"}', '{"id":-1,"command":"update_tray_icon"}', '{"id":1e300}', 12, null])
        bridge.call(junk);
      bridge.replied.connect(resolve);
      bridge.call(JSON.stringify({ id: 7, command: "update_tray_icon", args: { isRecording: false } }));
    }))`);
      assert.deepEqual(JSON.parse(answer), { id: 7, ok: true, value: null });
      await page.evaluate(`window.__beforeReload = true`);
      await page.send("Page.reload");
      await page.waitFor(
        "!window.__beforeReload && document.readyState === 'complete' && window.__orvane !== undefined",
      );
      assert.equal(
        await page.evaluate(
          `window.__orvane.invoke("update_tray_icon", { isRecording: false })`,
        ),
        null,
      );
      assert.equal(host.child.exitCode, null);
    },
  );

  test(
    "closing the window hides it; the tray brings back the same page",
    { timeout: 30000 },
    async () => {
      await page.evaluate(`window.__pageState = "kept"; true`);
      await window.close();
      assert.equal(host.child.exitCode, null, "the process lives on");
      assert.equal(await tray.tooltip(), "Orvane", "the tray lives on");

      await tray.click("Показать окно");
      await window.waitFor("viewable");
      assert.equal(await page.evaluate(`window.__pageState`), "kept");

      await window.close();
      await tray.activate();
      await window.waitFor("viewable");
    },
  );

  test(
    "'Начать запись' shows the window and sends tray-toggle-recording to the page",
    { timeout: 30000 },
    async () => {
      await page.evaluate(`window.__trayEvents = [];
      window.__orvane.listen("tray-toggle-recording", (payload) => window.__trayEvents.push(payload)); true`);
      await window.close();
      await tray.click("Начать запись");
      await window.waitFor("viewable");
      await page.waitFor(`window.__trayEvents.length > 0`);
      assert.deepEqual(await page.evaluate(`window.__trayEvents`), [null]);
      const labels = (await tray.menu()).items.map((item) => item.label);
      assert.deepEqual(labels, ["Начать запись", "Показать окно", "Выход"]);
    },
  );

  test(
    "'Выход' ends the application with exit code 0",
    { timeout: 30000 },
    async () => {
      await tray.click("Выход");
      const { code } = await host.exited;
      assert.equal(code, 0);
    },
  );
});
