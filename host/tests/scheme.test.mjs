// End-to-end test of the host's own scheme under hostile requests: every kind of address it
// serves (the page, its assets, a one-time read, a stream) asked with every method and Range form
// from the page, and a frame of another origin asking for a stream. The host must answer each one
// and stay up. Usage: node --experimental-websocket scheme.test.mjs ORVANE
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startHost } from "./support/host.mjs";

const [orvane] = process.argv.slice(2);

describe("the host's scheme", () => {
  let host;
  let page;

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    host = await startHost(orvane);
    page = host.cdp;
    await page.send("Runtime.enable");
    await page.waitFor(
      "window.__orvane !== undefined && window.__orvane.fs !== undefined",
    );
  });

  after(async () => {
    await host?.stop();
  });

  // One request from the page: its status, the body's length and first bytes, or the failure.
  const request = (address, method, range, whole = false) =>
    page.evaluate(`new Promise((resolve) => {
      const xhr = new XMLHttpRequest();
      xhr.open(${JSON.stringify(method)}, ${JSON.stringify(address)});
      xhr.responseType = "arraybuffer";
      ${range === undefined ? "" : `xhr.setRequestHeader("Range", ${JSON.stringify(range)});`}
      xhr.onload = () => {
        const body = new Uint8Array(xhr.response ?? new ArrayBuffer(0));
        resolve({ status: xhr.status, length: body.length,
                  head: Array.from(body.slice(0, ${whole ? "body.length" : "4"})) });
      };
      xhr.onerror = () => resolve({ failed: true });
      xhr.send();
    })`);

  // Every Range form for a body of `bytes`, with the answer the page must get for it.
  const forms = (bytes) => {
    const size = bytes.length;
    const part = (status, offset, length) => ({
      status,
      length,
      head: Array.from(bytes.subarray(offset, offset + Math.min(length, 4))),
    });
    return [
      [undefined, part(200, 0, size)],
      ["bytes=0-", part(206, 0, size)],
      ["bytes=10-19", part(206, 10, 10)],
      [`bytes=${size - 1}-`, part(206, size - 1, 1)],
      ["bytes=-4", part(206, size - 4, 4)],
      [`bytes=-${size * 2}`, part(206, 0, size)],
      [`bytes=${size}-`, "refused"],
      [`bytes=${size + 5}-${size + 10}`, "refused"],
      ["bytes=9223372036854775807-", "refused"],
      ["bytes=0-1,5-6", part(200, 0, size)],
      ["bytes=5-2", part(200, 0, size)],
      ["bytes=-0", part(200, 0, size)],
      ["pages=1-", part(200, 0, size)],
    ];
  };

  test("every address answers every Range form and method, and the host stays up", async () => {
    const bytes = randomBytes(100_000);
    const file = join(host.home, "recording.bin");
    writeFileSync(file, bytes);
    const asset = await page.evaluate(
      `new URL(document.querySelector("script[src]").src).pathname`,
    );
    const stream = await page.evaluate(
      `window.__orvane.invoke("fs_stream_file", { path: ${JSON.stringify(file)} })`,
    );
    // A read address works once: each request gets a new one.
    const readAddress = () =>
      page.evaluate(
        `window.__orvane.invoke("fs_read_file", { path: ${JSON.stringify(file)} })`,
      );
    const addresses = [
      ["stream", () => stream, bytes, ["GET"]],
      ["read", readAddress, bytes, ["GET"]],
    ];
    for (const pageFile of ["/index.html", asset]) {
      const whole = await request(pageFile, "GET", undefined, true);
      assert.equal(whole.status, 200, pageFile);
      addresses.push([
        pageFile,
        () => pageFile,
        Buffer.from(whole.head),
        ["GET", "HEAD"],
      ]);
    }
    for (const [name, address, body, methods] of addresses) {
      for (const [range, expected] of forms(body)) {
        for (const method of methods) {
          const answer = await request(await address(), method, range);
          const label = `${name} ${method} ${range}`;
          if (expected === "refused")
            assert.deepEqual(answer, { failed: true }, label);
          else if (method === "HEAD") assert.equal(answer.length, 0, label);
          else assert.deepEqual(answer, expected, label);
        }
      }
    }
    // Methods other than reads.
    for (const method of ["POST", "PUT", "DELETE", "OPTIONS"]) {
      for (const address of ["/index.html", stream, await readAddress()])
        assert.deepEqual(
          await request(address, method, "bytes=0-"),
          { failed: true },
          `${address} ${method}`,
        );
    }
    assert.equal(host.child.exitCode, null);
    assert.equal(host.child.signalCode, null);
    assert.deepEqual(
      await request(stream, "GET", "bytes=-4"),
      forms(bytes)[4][1],
    );
  });

  test("the oldest streams are closed first when too many are open", async () => {
    const file = join(host.home, "many.bin");
    writeFileSync(file, randomBytes(64));
    const open = () =>
      page.evaluate(
        `window.__orvane.invoke("fs_stream_file", { path: ${JSON.stringify(file)} })`,
      );
    const streams = [];
    for (let count = 0; count < 20; count += 1) streams.push(await open());
    const readable = [];
    for (const stream of streams)
      readable.push((await request(stream, "GET")).status === 200);
    // The last sixteen stay; the first four, the oldest, were closed.
    assert.deepEqual(readable, [
      ...Array(4).fill(false),
      ...Array(16).fill(true),
    ]);
  });

  test("a sandboxed frame cannot read a stream of the page", async () => {
    const file = join(host.home, "private.bin");
    writeFileSync(file, randomBytes(1000));
    const stream = await page.evaluate(
      `window.__orvane.invoke("fs_stream_file", { path: ${JSON.stringify(file)} })`,
    );
    const outcome = await page.evaluate(`new Promise((resolve) => {
      const frame = document.createElement("iframe");
      frame.sandbox = "allow-scripts";
      frame.style.display = "none";
      window.addEventListener("message", (event) => {
        if (event.source === frame.contentWindow) { frame.remove(); resolve(event.data); }
      });
      frame.srcdoc = \`<script>
        const xhr = new XMLHttpRequest();
        xhr.open("GET", "orvane://localhost${stream}");
        xhr.onload = () => parent.postMessage("read " + xhr.status + " " + xhr.response.length, "*");
        xhr.onerror = () => parent.postMessage("refused", "*");
        xhr.send();
      <\/script>\`;
      document.body.append(frame);
    })`);
    assert.equal(outcome, "refused");
    // The page itself still reads it.
    assert.equal((await request(stream, "GET")).length, 1000);
  });
});
