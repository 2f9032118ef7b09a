// The built window in Debian's Chromium as if the desktop host served it: the page gets a web
// channel that speaks the host's bridge messages ({id, command, args} → {id, ok, value | error}),
// and the file, path, dialog and shell commands are answered in Node by the Node implementation
// of the same services over real folders. The page's own platform modules run unchanged above
// that channel: reads fetch a one-time address and players a stream address (here both a blob:
// address of the bytes), writes go
// through the engine's download of a blob: address, taken here from Chromium's download.
// Commands that the stand-in does not know (tray, recorder, secrets) fail as a host without
// those services would, and the window goes on. Bytes cross the binding as Base64.
import { readFile } from "node:fs/promises";
import type { Download, Page } from "playwright-core";
import { createNodePlatform, type NodePlatform } from "./nodePlatform";
import type { BaseDirOptions } from "../src/platform/types";
import { openBrowser, type Browser } from "./chromium";
import { listRecordingsThrough } from "./listingThrough";

export interface NodeBackedDesktop {
  browser: Browser;
  page: Page;
  platform: NodePlatform;
}

type Args = Record<string, unknown>;

/** Writes announced by the page, by handle: where to, the pieces appended and those downloaded. */
interface PendingWrite {
  path: string;
  options: BaseDirOptions;
  pieces: Buffer[];
  written: number;
  arrivals: Buffer[];
  waiting?: (bytes: Buffer) => void;
}

function nextArrival(write: PendingWrite): Promise<Buffer> {
  const ready = write.arrivals.shift();
  if (ready) return Promise.resolve(ready);
  return new Promise((resolve) => (write.waiting = resolve));
}

function hostAnswers(platform: NodePlatform) {
  const writes = new Map<string, PendingWrite>();
  let nextWrite = 1;
  const { fs, path, dialog, shell } = platform;

  async function answer(command: string, args: Args): Promise<unknown> {
    const at = args.path as string;
    const options: BaseDirOptions = args.baseDir ? { baseDir: args.baseDir as never } : {};
    const recursive = { ...options, recursive: args.recursive === true };
    switch (command) {
      case "fs_exists":
        return fs.exists(at, options);
      case "fs_read_text_file":
        return fs.readTextFile(at, options);
      case "fs_read_file":
      case "fs_stream_file":
        return Buffer.from(await fs.readFile(at, options)).toString("base64");
      case "fs_stream_end":
        return null;
      case "fs_write_text_file":
        return fs.writeTextFile(at, args.text as string, options);
      case "fs_write_file_download": {
        const handle = `orvane-write-${nextWrite++}`;
        writes.set(handle, { path: at, options, pieces: [], written: 0, arrivals: [] });
        return handle;
      }
      case "fs_write_file_download_append": {
        const write = writes.get(args.handle as string);
        if (!write) throw new Error("no unfinished write with this handle");
        const bytes = await nextArrival(write);
        if (args.offset !== write.written || bytes.length !== args.length) {
          writes.delete(args.handle as string);
          throw new Error(`failed to write file at path: ${write.path} with error: a bad piece`);
        }
        write.pieces.push(bytes);
        write.written += bytes.length;
        return null;
      }
      case "fs_write_file_download_finish": {
        const write = writes.get(args.handle as string);
        if (!write) throw new Error("no unfinished write with this handle");
        writes.delete(args.handle as string);
        if (write.written !== args.length)
          throw new Error(`failed to write file at path: ${write.path} with error: short write`);
        return fs.writeFile(write.path, new Uint8Array(Buffer.concat(write.pieces)), write.options);
      }
      case "fs_write_file_download_cancel":
        writes.delete(args.handle as string);
        return null;
      case "fs_mkdir":
        return fs.mkdir(at, recursive);
      case "fs_read_dir":
        return fs.readDir(at, options);
      case "fs_stat":
        return fs.stat(at, options);
      case "fs_remove":
        return fs.remove(at, recursive);
      case "fs_rename":
        return fs.rename(args.oldPath as string, args.newPath as string, options);
      case "library_list_recordings":
        return listRecordingsThrough(fs, at);
      case "path_folders":
        return {
          home: await path.homeDir(),
          appConfig: await path.appConfigDir(),
          appData: await path.appDataDir(),
        };
      case "dialog_open":
        return dialog.open(args);
      case "shell_run":
        return shell.run(args.program as "ln" | "open", args.args as string[]);
      case "shell_open_url":
        return shell.openUrl(args.url as string);
      case "secrets_get":
      case "secrets_set":
      case "secrets_delete":
        throw new Error("secret store unavailable: none in this test");
      default:
        throw new Error(`unknown command ${command}`);
    }
  }

  async function downloaded(download: Download) {
    // Chromium may add an extension of its own to the handle.
    const write = writes.get(download.suggestedFilename().split(".")[0]!);
    if (!write) return;
    const bytes = await readFile(await download.path());
    const waiting = write.waiting;
    write.waiting = undefined;
    if (waiting) waiting(bytes);
    else write.arrivals.push(bytes);
  }

  return { answer, downloaded };
}

/** Installed in the page before its own scripts run: the host's web channel, answered in Node. */
function installHostChannel() {
  type Handler = (...args: string[]) => void;
  const page = window as unknown as {
    qt: { webChannelTransport: object };
    QWebChannel: unknown;
    __orvaneHostCall(command: string, args: unknown): Promise<unknown>;
  };
  const signal = () => {
    const handlers: Handler[] = [];
    return { handlers, connect: (handler: Handler) => handlers.push(handler) };
  };
  const replied = signal();
  const host = {
    replied,
    eventEmitted: signal(),
    call(message: string) {
      const { id, command, args } = JSON.parse(message) as {
        id: number;
        command: string;
        args: unknown;
      };
      page.__orvaneHostCall(command, args).then(
        (value) => {
          // A read or a stream hands the page an address of its bytes, as the host does.
          if (command === "fs_read_file" || command === "fs_stream_file") {
            const bytes = Uint8Array.from(atob(value as string), (c) => c.charCodeAt(0));
            value = URL.createObjectURL(new Blob([bytes]));
          }
          if (command === "fs_stream_end") URL.revokeObjectURL((args as Args).address as string);
          const reply = JSON.stringify({ id, ok: true, value: value ?? null });
          for (const handler of replied.handlers) handler(reply);
        },
        (error: unknown) => {
          const text = error instanceof Error ? error.message : String(error);
          const reply = JSON.stringify({ id, ok: false, error: text.replace(/^Error: /, "") });
          for (const handler of replied.handlers) handler(reply);
        },
      );
    },
  };
  page.qt = { webChannelTransport: {} };
  page.QWebChannel = function QWebChannel(
    this: { objects: unknown },
    _transport: unknown,
    onReady: (channel: unknown) => void,
  ) {
    this.objects = { orvane: host };
    setTimeout(() => onReady(this), 0);
  };
}

/**
 * Keeps the text of every toast the page shows in `window.__toastsSeen`, so that a test can
 * check a toast shown during start-up even when a slow machine takes longer than the toast's
 * lifetime to get there.
 */
function recordToasts() {
  const seen: string[] = [];
  (window as unknown as { __toastsSeen: string[] }).__toastsSeen = seen;
  new MutationObserver(() => {
    for (const element of document.querySelectorAll('[role="status"]')) {
      const text = element.textContent ?? "";
      if (!seen.includes(text)) seen.push(text);
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

/** Opens the page at `url` over the services of `platform`. */
export async function openNodeBackedDesktop(
  url: string,
  platform: NodePlatform,
  viewport?: { width: number; height: number },
): Promise<NodeBackedDesktop> {
  const browser = await openBrowser(viewport);
  const host = hostAnswers(platform);
  await browser.context.exposeFunction("__orvaneHostCall", (command: string, args: Args) =>
    host.answer(command, args ?? {}),
  );
  await browser.context.addInitScript(installHostChannel);
  await browser.context.addInitScript(recordToasts);
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on("download", (download) => void host.downloaded(download));
  await page.goto(url);
  return { browser, page, platform };
}

export { createNodePlatform };
