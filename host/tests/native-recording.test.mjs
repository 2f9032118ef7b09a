// End to end: a real recording through the real `orvane`, which runs the real `tapcorder` beside
// it against the test environment's PulseAudio, driven from the page over the DevTools endpoint.
// Usage (inside tools/with-test-env): node --experimental-websocket native-recording.test.mjs ORVANE
import assert from "node:assert/strict";
import {
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startHost } from "./support/host.mjs";
import { feedMicrophone } from "./support/microphone.mjs";

const [orvane] = process.argv.slice(2);

// The running capture helper among the host's children.
function helperPid(hostPid) {
  for (const task of readdirSync(`/proc/${hostPid}/task`)) {
    const children = readFileSync(`/proc/${hostPid}/task/${task}/children`, "utf8");
    for (const child of children.split(" ").filter(Boolean)) {
      if (readFileSync(`/proc/${child}/comm`, "utf8").trim() === "tapcorder") return Number(child);
    }
  }
  return undefined;
}

// The open descriptors of a process with the identity (device and inode) of what each one holds.
function openObjects(pid) {
  const objects = [];
  for (const name of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const path = `/proc/${pid}/fd/${name}`;
      const target = readlinkSync(path);
      if (target.startsWith("anon_inode:")) continue;
      const { dev, ino } = statSync(path);
      objects.push({ fd: Number(name), target, identity: `${dev}:${ino}` });
    } catch {
      // closed meanwhile
    }
  }
  return objects;
}

const outcome = (call) =>
  `${call}.then((value) => ({ value }), (error) => ({ error: String(error) }))`;

describe("native recording through the desktop host", () => {
  let host;
  let page;
  let stopFeeding;
  let library;

  before(async () => {
    if (!process.env.ORVANE_TEST_MIC_FIFO)
      throw new Error("run inside tools/with-test-env");
    stopFeeding = feedMicrophone();
    host = await startHost(orvane);
    library = mkdtempSync(join(host.home, "library-"));
    page = host.cdp;
    await page.waitFor(
      "document.readyState === 'complete' && window.__orvane !== undefined",
      20000,
    );
    await page.evaluate(`window.__recording = [];
      window.__orvane.listen("native-recording-event", (payload) =>
        window.__recording.push({ payload, keys: Object.keys(payload) }));
      true`);
  });

  after(async () => {
    await host?.stop();
    stopFeeding?.();
    if (library) rmSync(library, { recursive: true, force: true });
  });

  const invoke = (command, args = {}) =>
    page.evaluate(
      outcome(
        `window.__orvane.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`,
      ),
    );
  const events = () => page.evaluate("window.__recording");

  async function waitForEvents(predicate, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const current = await events();
      if (predicate(current)) return current;
      if (Date.now() > deadline)
        throw new Error(
          `timed out waiting for ${what}: ${JSON.stringify(current.slice(-3))}`,
        );
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  test("folders that are not absolute or lie outside the scope are refused; nothing starts", async () => {
    writeFileSync(join(library, "a-file"), "");
    const refused = [
      ["--version", /^the recording folder must be an absolute path: --version$/],
      ["Записи/26.05.2026T13:34", /^the recording folder must be an absolute path: /],
      ["/etc/orvane-recording", /^forbidden path: \/etc\/orvane-recording$/],
      [`${host.home}/../../tmp/orvane-recording`, /^forbidden path: /],
      [join(library, "a-file"), /^failed to record into folder at path: .*a-file with error: Not a directory/],
    ];
    for (const [folder, error] of refused) {
      const answer = await invoke("start_native_recording", { folder });
      assert.match(answer.error ?? JSON.stringify(answer), error, folder);
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await events(), []);
    assert.equal(existsSync("/etc/orvane-recording"), false);
    assert.equal(existsSync("/tmp/orvane-recording"), false);
  });

  test("start, levels, stop, done; then a second recording", async () => {
    const folder = join(library, "Записи", "26.05.2026T13:34");
    assert.deepEqual(await invoke("start_native_recording", { folder }), {
      value: null,
    });
    assert.deepEqual(await invoke("start_native_recording", { folder }), {
      error: "recording already in progress",
    });

    await waitForEvents(
      (list) =>
        list.filter((e) => e.payload.type === "level" && e.payload.t > 0)
          .length >= 5,
      20000,
      "level events with audio",
    );
    // The helper inherits only its three standard descriptors: none of its others is an object
    // the host holds (the web engine's sockets among them). Anonymous inodes (event and epoll
    // descriptors) share one identity and cannot be told apart, so they are left out.
    const helper = helperPid(host.child.pid);
    assert.ok(helper, "the capture helper runs as a child of the host");
    const helperObjects = openObjects(helper);
    assert.deepEqual(
      [0, 1, 2].map((fd) => helperObjects.some((object) => object.fd === fd)),
      [true, true, true],
    );
    const hostObjects = new Set(openObjects(host.child.pid).map((object) => object.identity));
    const shared = helperObjects.filter(
      (object) => object.fd > 2 && hostObjects.has(object.identity),
    );
    assert.deepEqual(shared, [], "descriptors the helper shares with the host");

    // The helper records from the default microphone; the device queries leave the host's own
    // capture out, so that the end of another program's use still shows while we record.
    assert.deepEqual(await invoke("is_microphone_in_use"), { value: false });
    const devices = (await invoke("get_all_input_devices")).value;
    const microphone = devices.find(
      (device) => device.name === "Built-in Microphone",
    );
    assert.ok(microphone, JSON.stringify(devices));
    assert.equal(microphone.is_running, false);
    assert.equal(microphone.channel_count, 1);
    assert.ok(
      !devices.some((device) => /monitor/i.test(device.name)),
      JSON.stringify(devices),
    );

    assert.deepEqual(await invoke("stop_native_recording"), { value: null });
    assert.deepEqual(await invoke("stop_native_recording"), { value: null });
    const recorded = await waitForEvents(
      (list) =>
        list.some(
          (e) => e.payload.type === "done" || e.payload.type === "error",
        ),
      30000,
      "the end of the recording",
    );

    const types = recorded.map((e) => e.payload.type);
    assert.equal(types[0], "started");
    assert.equal(types.at(-1), "done", JSON.stringify(recorded.at(-1)));
    assert.ok(types.slice(1, -1).every((type) => type === "level"));
    for (const event of recorded.filter((e) => e.payload.type === "level")) {
      assert.deepEqual(event.keys, ["type", "mic", "system", "t"]);
    }
    const done = recorded.at(-1);
    assert.deepEqual(done.keys, ["type", "path", "t"]);
    assert.equal(done.payload.path, join(folder, "audio.m4a"));
    assert.ok(done.payload.t > 0.3, `duration ${done.payload.t}`);
    assert.ok(statSync(join(folder, "audio.m4a")).size > 0);
    assert.equal(
      JSON.parse(readFileSync(join(folder, "meta.json"), "utf8")).duration,
      done.payload.t,
    );
    assert.equal(existsSync(join(folder, "audio.wav")), false);

    // Once the helper has exited the state is empty, and the next recording starts.
    const second = join(library, "26.05.2026T13:35");
    const deadline = Date.now() + 10000;
    let started;
    for (;;) {
      started = await invoke("start_native_recording", { folder: second });
      if (
        !started.error?.includes("already in progress") ||
        Date.now() > deadline
      )
        break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(started, { value: null });
    await waitForEvents(
      (list) => list.filter((e) => e.payload.type === "started").length === 2,
      20000,
      "the second start",
    );
    assert.deepEqual(await invoke("stop_native_recording"), { value: null });
    const all = await waitForEvents(
      (list) => list.filter((e) => e.payload.type === "done").length === 2,
      30000,
      "the second recording's end",
    );
    assert.equal(all.filter((e) => e.payload.type === "error").length, 0);
    assert.ok(existsSync(join(second, "audio.m4a")));
  });

  test("stopping with nothing recording succeeds", async () => {
    assert.deepEqual(await invoke("stop_native_recording"), { value: null });
  });
});
