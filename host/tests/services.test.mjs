// End-to-end tests of the services the host grants its page: the real `orvane` under the test
// environment's Xvfb, each service called through window.__orvane over the DevTools endpoint.
// Usage: node --experimental-websocket services.test.mjs ORVANE
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import {
  chmodSync,
  existsSync,
  lstatSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startHost } from "./support/host.mjs";

const [orvane] = process.argv.slice(2);

describe("host services through the page", () => {
  let host;
  let page;
  let home;
  let browserLog;

  // Runs an expression in the page and returns its value, or the rejection's message as {error}.
  const call = (expression) =>
    page.evaluate(`(async () => {
      try { return { value: await (${expression}) }; }
      catch (error) { return { error: error instanceof Error ? error.message : String(error) }; }
    })()`);

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("run inside tools/with-test-env");
    // A pretend web browser, made the default handler of https links for xdg-open.
    const tools = join(process.env.ORVANE_TEST_ENV ?? "/tmp", `services-${process.pid}`);
    mkdirSync(join(tools, "applications"), { recursive: true });
    browserLog = join(tools, "browser.log");
    const browser = join(tools, "browser");
    writeFileSync(browser, `#!/bin/sh\necho "$@" >> "${browserLog}"\n`);
    chmodSync(browser, 0o755);
    writeFileSync(
      join(tools, "applications/test-browser.desktop"),
      `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/https;\n`,
    );
    writeFileSync(
      join(tools, "applications/defaults.list"),
      "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n",
    );
    host = await startHost(orvane, { XDG_DATA_DIRS: `${tools}:/usr/local/share:/usr/share` });
    page = host.cdp;
    await page.send("Runtime.enable");
    await page.waitFor(
      "window.__orvane !== undefined && window.__orvane.fs !== undefined",
    );
    home = (await call("window.__orvane.path.homeDir()")).value;
  });

  after(async () => {
    await host?.stop();
  });

  const readBrowserLog = () => (existsSync(browserLog) ? readFileSync(browserLog, "utf8") : "");

  test("paths: the home folder and the application's folders", async () => {
    assert.match(home, /orvane-host-test-/);
    assert.equal(
      (await call("window.__orvane.path.appConfigDir()")).value,
      join(home, ".config/app.orvane.desktop"),
    );
    assert.equal(
      (await call("window.__orvane.path.join('/a/b', '../c', 'd.txt')")).value,
      "/a/c/d.txt",
    );
    assert.equal(
      (await call("window.__orvane.path.basename('/a/b/')")).value,
      "b",
    );
  });

  test("file system: folders, text, listing, status, rename, remove and the scope", async () => {
    const fs = "window.__orvane.fs";
    assert.deepEqual(
      await call(`${fs}.exists("config.json", { baseDir: "appConfig" })`),
      { value: false },
    );
    assert.deepEqual(
      await call(`${fs}.mkdir("", { baseDir: "appConfig", recursive: true })`),
      {},
    );
    await call(
      `${fs}.writeTextFile("config.json", '{"dataFolder":"Данные"}', { baseDir: "appConfig" })`,
    );
    assert.equal(
      readFileSync(
        join(home, ".config/app.orvane.desktop/config.json"),
        "utf8",
      ),
      '{"dataFolder":"Данные"}',
    );
    assert.deepEqual(
      await call(`${fs}.readTextFile("config.json", { baseDir: "appConfig" })`),
      { value: '{"dataFolder":"Данные"}' },
    );

    const data = join(home, "Library/CloudStorage/Drive/Данные");
    assert.deepEqual(
      await call(
        `${fs}.mkdir(${JSON.stringify(data + "/26.05.2026T13:34")}, { recursive: true })`,
      ),
      {},
    );
    await call(
      `${fs}.writeTextFile(${JSON.stringify(data + "/26.05.2026T13:34/a.txt")}, "12345")`,
    );
    const status = (
      await call(
        `${fs}.stat(${JSON.stringify(data + "/26.05.2026T13:34/a.txt")})`,
      )
    ).value;
    assert.equal(status.isFile, true);
    assert.equal(status.size, 5);
    assert.ok(status.mtime > Date.now() - 60000);

    // A label link made with the named program `ln`, listed and followed.
    await call(
      `${fs}.mkdir(${JSON.stringify(data + "/Проекты/Alpha")}, { recursive: true })`,
    );
    const linked = await call(
      `window.__orvane.shell.run("ln", ["-s", "../../26.05.2026T13:34", ${JSON.stringify(data + "/Проекты/Alpha/26.05.2026T13:34")}])`,
    );
    assert.deepEqual(linked.value, {
      code: 0,
      signal: null,
      stdout: "",
      stderr: "",
    });
    const entries = (
      await call(`${fs}.readDir(${JSON.stringify(data + "/Проекты/Alpha")})`)
    ).value;
    assert.deepEqual(entries, [
      {
        name: "26.05.2026T13:34",
        isDirectory: false,
        isFile: false,
        isSymlink: true,
      },
    ]);
    assert.deepEqual(
      await call(
        `${fs}.exists(${JSON.stringify(data + "/Проекты/Alpha/26.05.2026T13:34/a.txt")})`,
      ),
      { value: true },
    );
    await call(
      `${fs}.remove(${JSON.stringify(data + "/Проекты/Alpha/26.05.2026T13:34")})`,
    );
    assert.equal(
      existsSync(join(data, "Проекты/Alpha/26.05.2026T13:34")),
      false,
    );
    assert.equal(
      readFileSync(join(data, "26.05.2026T13:34/a.txt"), "utf8"),
      "12345",
    );

    await call(
      `${fs}.rename(${JSON.stringify(data + "/26.05.2026T13:34")}, ${JSON.stringify(data + "/Встреча")})`,
    );
    assert.equal(readFileSync(join(data, "Встреча/a.txt"), "utf8"), "12345");
    assert.match(
      (await call(`${fs}.remove(${JSON.stringify(data + "/Встреча")})`)).error,
      /^failed to remove at path: .* Directory not empty/,
    );
    await call(
      `${fs}.remove(${JSON.stringify(data + "/Встреча")}, { recursive: true })`,
    );
    assert.equal(existsSync(join(data, "Встреча")), false);

    assert.deepEqual(await call(`${fs}.readTextFile("/etc/passwd")`), {
      error: "forbidden path: /etc/passwd",
    });
    assert.deepEqual(
      await call(
        `${fs}.readTextFile(${JSON.stringify(home + "/../../etc/passwd")})`,
      ),
      {
        error: `forbidden path: ${home}/../../etc/passwd`,
      },
    );
    assert.match(
      (
        await call(
          `${fs}.readTextFile(${JSON.stringify(home + "/missing.txt")})`,
        )
      ).error,
      /^failed to read file as text at path: .*missing\.txt with error: No such file or directory/,
    );

    // A named pipe nobody writes into, and a path of a megabyte: refused at once, and the host
    // answers the next call right away.
    execFileSync("mkfifo", [join(home, "pipe")]);
    for (const [what, path, error] of [
      ["a named pipe", join(home, "pipe"), /^failed to read file as text at path: .*pipe with error: a named pipe is not a regular file$/],
      ["a path of a megabyte", join(home, "a".repeat(1 << 20)), /^failed to read file as text at path: .*\(1048\d+ characters\) with error: File name too long/],
    ]) {
      const started = Date.now();
      assert.match((await call(`${fs}.readTextFile(${JSON.stringify(path)})`)).error, error, what);
      assert.deepEqual(await call(`${fs}.exists(${JSON.stringify(home)})`), { value: true }, what);
      console.log(`${what}: answered in ${Date.now() - started} ms`);
    }

    // A link in home that points outside can be removed (the link, not its target).
    symlinkSync("/etc/hostname", join(home, "outside-link"));
    assert.deepEqual(await call(`${fs}.readTextFile(${JSON.stringify(join(home, "outside-link"))})`), {
      error: `forbidden path: ${join(home, "outside-link")}`,
    });
    assert.deepEqual(await call(`${fs}.remove(${JSON.stringify(join(home, "outside-link"))})`), {});
    assert.equal(existsSync(join(home, "outside-link")), false);
    assert.ok(existsSync("/etc/hostname"));
  });

  test("file system: bytes in both directions", async () => {
    const bytes = randomBytes(3 * 1024 * 1024 + 17);
    const file = join(home, "audio.bin");
    writeFileSync(file, bytes);
    const digest = await call(`(async () => {
      const data = await window.__orvane.fs.readFile(${JSON.stringify(file)});
      const copy = data.slice().reverse();
      await window.__orvane.fs.writeFile(${JSON.stringify(file + ".reversed")}, copy);
      return [data.length, data[0], data[data.length - 1]];
    })()`);
    assert.deepEqual(digest.value, [
      bytes.length,
      bytes[0],
      bytes[bytes.length - 1],
    ]);
    assert.ok(
      readFileSync(file + ".reversed").equals(Buffer.from(bytes).reverse()),
    );
    assert.deepEqual(
      await call(
        `window.__orvane.fs.writeFile("/tmp/x.bin", new Uint8Array(4))`,
      ),
      {
        error: "forbidden path: /tmp/x.bin",
      },
    );
    assert.deepEqual(await call(`window.__orvane.fs.readFile("/etc/passwd")`), {
      error: "forbidden path: /etc/passwd",
    });
    // A write into a missing folder fails and leaves nothing behind.
    assert.match(
      (await call(`window.__orvane.fs.writeFile(${JSON.stringify(join(home, "none/x.bin"))}, new Uint8Array(4))`)).error,
      /^failed to write file at path: .*none\/x\.bin/,
    );
    assert.equal(existsSync(join(home, "none")), false);
    // A download that the host did not announce is refused: nothing lands anywhere in home.
    await page.evaluate(`(() => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob(["unasked"]));
      link.download = "unasked.txt";
      link.click();
      return true;
    })()`);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(execFileSync("find", [home, "-name", "unasked*"]).toString(), "");
  });

  test("file system: a large write goes in pieces, holds the host's memory down and appears whole or not at all", async () => {
    const target = join(home, "large.bin");
    const leftovers = () => readdirSync(home).filter((name) => name.startsWith(".large.bin"));
    const pattern = (size) => {
      // 251 does not divide the piece size: a piece out of place changes the content.
      const bytes = Buffer.alloc(size);
      for (let i = 0; i < size; i++) bytes[i] = i % 251;
      return bytes;
    };
    const fillPage = (size) =>
      page.evaluate(`(() => {
        const data = new Uint8Array(${size});
        for (let i = 0; i < data.length; i++) data[i] = i % 251;
        window.__large = data;
        return true;
      })()`);
    const writeFromPage = () =>
      call(`window.__orvane.fs.writeFile(${JSON.stringify(target)}, window.__large)`);
    writeFileSync(target, "old content");

    // 200 MB: the target keeps its old content until the last piece is on disk, then has the
    // whole new content at once.
    const size = 200 * 1024 * 1024 + 5;
    await fillPage(size);
    const pid = host.child.pid;
    const memory = (field) =>
      Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
    const before = memory("VmRSS");
    writeFileSync(`/proc/${pid}/clear_refs`, "5"); // the high-water mark starts again from here
    let settled = false;
    const writing = writeFromPage().finally(() => (settled = true));
    let sawTemporary = false;
    while (!settled) {
      assert.ok([11, size].includes(statSync(target).size), `target of ${statSync(target).size} bytes`);
      sawTemporary ||= leftovers().length > 0;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.deepEqual(await writing, {});
    const rise = memory("VmHWM") - before;
    console.log(`host peak during a 200 MB write: ${rise.toFixed(1)} MB above its ${before.toFixed(0)} MB before`);
    assert.ok(sawTemporary, "the bytes were assembled beside the target");
    assert.ok(readFileSync(target).equals(pattern(size)), "the written content");
    assert.deepEqual(leftovers(), []);
    // Bounded by the pieces, far below the file's size (the whole blob would be above 200 MB).
    assert.ok(rise < 100, `host peak rose by ${rise.toFixed(1)} MB`);

    // A write that fails half-way (the file-size limit stops the second piece) leaves the old
    // file and nothing beside it.
    writeFileSync(target, "old content");
    await fillPage(40 * 1024 * 1024);
    execFileSync("prlimit", ["--pid", String(pid), `--fsize=${24 * 1024 * 1024}:unlimited`]);
    let failed;
    try {
      failed = await writeFromPage();
    } finally {
      execFileSync("prlimit", ["--pid", String(pid), "--fsize=unlimited:unlimited"]);
    }
    assert.match(failed.error ?? "", /^failed to write file at path: .*large\.bin with error: File too large/);
    assert.equal(readFileSync(target, "utf8"), "old content");
    assert.deepEqual(leftovers(), []);
    await page.evaluate("window.__large = undefined; true");

    // Every piece is checked: it must arrive whole and follow the bytes written before it.
    const pieces = [
      [{ offset: 0, length: 11 }, "a piece arrived with 10 of its 11 bytes"],
      [{ offset: 3, length: 10 }, "a piece at offset 3 does not follow the 0 bytes written"],
    ];
    for (const [where, reason] of pieces) {
      const answer = await call(`(async () => {
        const invoke = window.__orvane.invoke;
        const handle = await invoke("fs_write_file_download", { path: ${JSON.stringify(target)} });
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([new Uint8Array(10)]));
        link.download = handle;
        link.click();
        try {
          await invoke("fs_write_file_download_append", { handle, ...${JSON.stringify(where)} });
        } catch (error) {
          const after = await invoke("fs_write_file_download_finish", { handle, length: 10 }).catch(String);
          throw new Error(error + " | then: " + after);
        }
      })()`);
      assert.equal(
        answer.error,
        `failed to write file at path: ${target} with error: ${reason} | then: no unfinished write with this handle`,
      );
      assert.equal(readFileSync(target, "utf8"), "old content");
      assert.deepEqual(leftovers(), []);
    }
  });

  test("downloads: bytes saved in pieces beside the files there; a failed, cancelled or refused save leaves nothing", async () => {
    const downloads = join(home, "Downloads");
    mkdirSync(downloads, { recursive: true });
    writeFileSync(join(downloads, "Запись.wav"), "mine");
    // Saves pieces of the given sizes, piece k filled with the byte k + 1; then finishes, or
    // cancels when asked.
    const save = (name, sizes, cancel = false) =>
      call(`(async () => {
        const invoke = window.__orvane.invoke;
        const handle = await invoke("downloads_save_file_download", { fileName: ${JSON.stringify(name)} });
        let offset = 0;
        for (const [index, size] of ${JSON.stringify(sizes)}.entries()) {
          const link = document.createElement("a");
          link.href = URL.createObjectURL(new Blob([new Uint8Array(size).fill(index + 1)]));
          link.download = handle;
          link.click();
          await invoke("fs_write_file_download_append", { handle, offset, length: size });
          offset += size;
        }
        if (${cancel}) return invoke("fs_write_file_download_cancel", { handle });
        return invoke("fs_write_file_download_finish", { handle, length: offset });
      })()`);
    const content = (sizes) => Buffer.concat(sizes.map((size, index) => Buffer.alloc(size, index + 1)));
    const listing = () => readdirSync(downloads).sort();

    assert.deepEqual(await save("Запись.wav", [1000, 500]), { value: join(downloads, "Запись (2).wav") });
    assert.ok(readFileSync(join(downloads, "Запись (2).wav")).equals(content([1000, 500])));
    assert.equal(readFileSync(join(downloads, "Запись.wav"), "utf8"), "mine");
    assert.deepEqual(listing(), ["Запись (2).wav", "Запись.wav"]);

    // Cancelled after its first piece, or stopped by the file-size limit half-way (as a full disk
    // would): no file under the name, nothing hidden beside.
    assert.deepEqual(await save("Отменено.wav", [1000], true), { value: null });
    const pid = String(host.child.pid);
    execFileSync("prlimit", ["--pid", pid, `--fsize=${3 * 1024 * 1024}:unlimited`]);
    let failed;
    try {
      failed = await save("Большая.wav", [2 * 1024 * 1024, 2 * 1024 * 1024]);
    } finally {
      execFileSync("prlimit", ["--pid", pid, "--fsize=unlimited:unlimited"]);
    }
    assert.match(failed.error ?? "", /^failed to write file at path: .*\/Большая\.wav with error: File too large/);
    assert.deepEqual(listing(), ["Запись (2).wav", "Запись.wav"]);

    // A name that is not one plain name, and a download folder that cannot be used, are refused
    // before anything is written.
    assert.deepEqual(await save("../Вне.wav", [10]), { error: "invalid download name: ../Вне.wav" });
    assert.equal(existsSync(join(home, "Вне.wav")), false);
    rmSync(downloads, { recursive: true });
    writeFileSync(downloads, "a file where the folder should be");
    assert.deepEqual(await save("Запись.wav", [10]), {
      error: `failed to open directory at path: ${downloads} with error: Not a directory (os error 20)`,
    });
    assert.equal(readFileSync(downloads, "utf8"), "a file where the folder should be");
    rmSync(downloads);
  });

  test("programs and links: each named program held to its job, only web, mail and phone links", async () => {
    const folder = join(home, "Links");
    mkdirSync(join(folder, "Alpha"), { recursive: true });
    writeFileSync(join(folder, "recording.txt"), "mine");
    const target = join(folder, "recording.txt");
    const link = join(folder, "Alpha", "recording");
    const made = await call(`window.__orvane.shell.run("ln", ["-s", ${JSON.stringify(target)}, ${JSON.stringify(link)}])`);
    assert.deepEqual(made, { value: { code: 0, signal: null, stdout: "", stderr: "" } });
    assert.equal(readlinkSync(link), target);

    const refused = [
      ["ln", ["-s"], /^arguments not allowed for ln: /],
      ["ln", ["-sf", target, join(folder, "forced")], /^arguments not allowed for ln: /],
      ["ln", ["-s", "/etc/passwd", join(folder, "passwd")], /^forbidden path: \/etc\/passwd$/],
      ["ln", ["-s", "../../../../../../etc", join(folder, "climb")], /^forbidden path: /],
      ["ln", ["-s", target, "/tmp/orvane-outside-link"], /^forbidden path: \/tmp\/orvane-outside-link$/],
      ["ln", ["-s", `--target-directory=/tmp`, target], /^arguments not allowed for ln: /],
      ["ln", [target, join(folder, "hard")], /^arguments not allowed for ln: /],
      ["ln", ["-s", "--help", join(folder, "help")], /^arguments not allowed for ln: /],
      ["open", ["--help"], /^arguments not allowed for open: /],
      ["open", ["file:///etc/passwd"], /^arguments not allowed for open: /],
      ["open", ["https://example.test/"], /^arguments not allowed for open: /],
      ["open", ["/etc/passwd"], /^forbidden path: \/etc\/passwd$/],
      ["open", [folder, folder], /^arguments not allowed for open: /],
      ["open", ["Links"], /^arguments not allowed for open: /],
      ["open", [join(folder, "missing")], /^failed to open at path: .* No such file or directory/],
      ["rm", ["-rf", home], /^program not allowed: rm/],
    ];
    for (const [program, args, error] of refused) {
      const answer = await call(`window.__orvane.shell.run(${JSON.stringify(program)}, ${JSON.stringify(args)})`);
      assert.match(answer.error ?? JSON.stringify(answer), error, `${program} ${args.join(" ")}`);
    }
    for (const [to, error] of [[link, "File exists"], [join(folder, "none", "x"), "No such file or directory"]]) {
      assert.deepEqual(await call(`window.__orvane.shell.run("ln", ["-s", ${JSON.stringify(target)}, ${JSON.stringify(to)}])`), {
        value: { code: 1, signal: null, stdout: "", stderr: `ln: failed to create symbolic link '${to}': ${error}\n` },
      });
    }
    for (const path of ["forced", "passwd", "climb", "hard", "help", "Alpha/recording.txt"].map((name) => join(folder, name))
      .concat(["/tmp/orvane-outside-link", "/tmp/recording.txt"])) {
      assert.equal(existsSync(path), false, path);
    }
    assert.equal(readFileSync(target, "utf8"), "mine");

    const links = [
      ["file:///etc/passwd", false],
      ["HTTPS:", false],
      ["https://example.test/a\nb", false],
      ["https://example.test/a b", false],
      [" https://example.test/lead", false],
      ["https://example.test/tab\t", false],
      ["mailto:x --help", false],
      ["mailto:--help", false],
      ["javascript:alert(1)", false],
      ["http://", false],
      ["tel:", false],
      ["-https://example.test/", false],
      ["HTTPS://example.test/upper", true],
      ["https://example.test/page?q=1#part", true],
    ];
    for (const [url, allowed] of links) {
      const answer = await call(`window.__orvane.shell.openUrl(${JSON.stringify(url)})`);
      if (allowed) assert.deepEqual(answer, {}, url);
      else assert.match(answer.error ?? "", /^link not allowed: /, url);
    }
    const deadline = Date.now() + 5000;
    while (readBrowserLog().split("\n").length < 3 && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(readBrowserLog().trim().split("\n").sort(), [
      "https://example.test/page?q=1#part",
      "https://example.test/upper",
    ]);
  });

  test("links leave the window only after a user gesture", async () => {
    rmSync(browserLog, { force: true });
    // Scripts alone: refused, and the page stays.
    await page.evaluate(`location.href = "https://example.test/script-navigation"; true`);
    await page.evaluate(`window.open("https://example.test/script-window"); true`);
    await page.evaluate(`(() => {
      const link = document.createElement("a");
      link.href = "https://example.test/script-click";
      link.target = "_blank";
      document.body.append(link);
      link.click();
      link.remove();
      return true;
    })()`);
    // The same from a click of the user (one action each: opening uses the gesture up).
    for (const [handler, address] of [
      [`location.href = "https://example.test/gesture-navigation"`, "gesture-navigation"],
      [`window.open("https://example.test/gesture-window")`, "gesture-window"],
    ]) {
      await page.evaluate(`(() => {
        const button = document.createElement("button");
        button.id = "gesture-test";
        button.style = "position: fixed; left: 0; top: 0; width: 40px; height: 40px; z-index: 99999";
        button.onclick = () => { ${handler}; button.remove(); };
        document.body.append(button);
        return true;
      })()`);
      for (const type of ["mousePressed", "mouseReleased"])
        await page.send("Input.dispatchMouseEvent", { type, x: 20, y: 20, button: "left", clickCount: 1 });
      const deadline = Date.now() + 5000;
      while (!readBrowserLog().includes(address) && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 100));
      // The gesture is used up: a script's second try is refused.
      await page.evaluate(`location.href = "https://example.test/after-${address}"; true`);
    }
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(readBrowserLog().trim().split("\n").sort(), [
      "https://example.test/gesture-navigation",
      "https://example.test/gesture-window",
    ]);
    assert.equal(await page.evaluate("location.protocol"), "orvane:");
    assert.match(host.stderr(), /Refused to open https:\/\/example\.test\/script-navigation outside the application: no user gesture/);
    assert.match(host.stderr(), /Refused to open https:\/\/example\.test\/script-window outside the application: no user gesture/);
  });

  test("secrets: without a reachable credential store every call says so", async () => {
    for (const expression of [
      `window.__orvane.secrets.get("assemblyai_api_key")`,
      `window.__orvane.secrets.set("assemblyai_api_key", "secret-value-123")`,
      `window.__orvane.secrets.delete("assemblyai_api_key")`,
    ]) {
      const answer = await call(expression);
      assert.match(answer.error ?? "", /^secret store unavailable: /, expression);
      assert.doesNotMatch(answer.error, /secret-value-123/);
    }
    assert.doesNotMatch(host.stderr(), /secret-value-123/);
  });

  test("a burst of malformed calls: each one with an id gets its answer", async () => {
    // Straight onto the host's bridge object, past the page's own bridge, which only ever sends
    // well-formed calls; a second channel on the page's transport, which gives the transport
    // back to the page's own channel afterwards.
    const answered = await page.evaluate(`new Promise((resolve) => {
      const pageChannel = qt.webChannelTransport.onmessage;
      const done = (count) => {
        qt.webChannelTransport.onmessage = pageChannel;
        resolve(count);
      };
      new QWebChannel(qt.webChannelTransport, (channel) => {
        const host = channel.objects.orvane;
        const first = 1000000;
        const kinds = [
          (id) => '{"id":' + id + ',"command":"fs_exists","args":{"path":',
          (id) => '{"id":' + id + ',"command":"fs_exists","args":' + "[".repeat(3000) + "]".repeat(3000) + '}',
          (id) => '{"id":' + id + ',"command":7}',
          (id) => '{"id":' + id + ',"command":"fs_exists","args":"x"}',
          (id) => '{"id":' + id + '} and more',
        ];
        const count = 250;
        const seen = new Set();
        host.replied.connect((message) => {
          const reply = JSON.parse(message);
          if (reply.id >= first && !reply.ok) seen.add(reply.id);
          if (seen.size === count) done(seen.size);
        });
        for (let i = 0; i < count; i++) host.call(kinds[i % kinds.length](first + i));
        for (const junk of ["", "{", "null", '{"id":"x"}', '{"id":-1}']) host.call(junk);
        setTimeout(() => done(seen.size), 20000);
      });
    })`);
    assert.equal(answered, 250);
    assert.deepEqual(await call(`window.__orvane.fs.exists(${JSON.stringify(home)})`), { value: true });
  });

  test("anything outside the granted services is refused", async () => {
    assert.deepEqual(await call(`window.__orvane.invoke("fs_copy_file", {})`), {
      error: "command fs_copy_file not found",
    });
    assert.deepEqual(await call(`window.__orvane.invoke("dialog_save", {})`), {
      error: "command dialog_save not found",
    });
  });
});
