// Reads and drives a StatusNotifierItem on the session bus with dbus-send.
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

async function dbusSend(destination, path, method, ...args) {
  const { stdout } = await run("dbus-send", [
    "--session",
    "--print-reply",
    `--dest=${destination}`,
    path,
    method,
    ...args,
  ]);
  return stdout;
}

export class TrayItem {
  constructor(service, path) {
    this.service = service;
    this.path = path;
  }

  property(name) {
    return dbusSend(
      this.service,
      this.path,
      "org.freedesktop.DBus.Properties.Get",
      "string:org.kde.StatusNotifierItem",
      `string:${name}`,
    );
  }

  /** The tooltip's title. */
  async tooltip() {
    const reply = await this.property("ToolTip");
    const strings = [...reply.matchAll(/string "([^"]*)"/g)].map(
      (match) => match[1],
    );
    return strings[1]; // (icon name, pixmaps, title, description)
  }

  /** The largest icon image: {width, height, pixel(x, y) -> [a, r, g, b]}. */
  async icon() {
    const reply = await this.property("IconPixmap");
    const images = [];
    const pattern = /int32 (\d+)\s+int32 (\d+)\s+array of bytes \[([^\]]*)\]/g;
    for (const [, width, height, bytes] of reply.matchAll(pattern)) {
      const data = bytes
        .trim()
        .split(/\s+/)
        .map((byte) => parseInt(byte, 16));
      images.push({ width: Number(width), height: Number(height), data });
    }
    const image = images.sort((a, b) => b.width - a.width)[0];
    if (!image || image.data.length !== image.width * image.height * 4) {
      throw new Error(`unreadable tray image: ${reply.slice(0, 200)}`);
    }
    return {
      ...image,
      pixel: (x, y) =>
        image.data.slice(
          (y * image.width + x) * 4,
          (y * image.width + x) * 4 + 4,
        ),
    };
  }

  /** Menu items as {id, label}, in menu order. */
  async menu() {
    const menuPath = (await this.property("Menu")).match(
      /object path "([^"]+)"/,
    )[1];
    const layout = await dbusSend(
      this.service,
      menuPath,
      "com.canonical.dbusmenu.GetLayout",
      "int32:0",
      "int32:-1",
      "array:string:label",
    );
    const items = layout
      .split("struct {")
      .map((chunk) => ({
        id: chunk.match(/^\s*int32 (\d+)/)?.[1],
        label: chunk.match(/string "label"\s*variant\s*string "([^"]*)"/)?.[1],
      }))
      .filter((item) => item.id !== undefined && item.label !== undefined)
      .map(({ id, label }) => ({ id: Number(id), label }));
    return { path: menuPath, items };
  }

  /** Clicks the menu item with this label. */
  async click(label) {
    const { path, items } = await this.menu();
    const item = items.find((entry) => entry.label === label);
    if (!item)
      throw new Error(
        `no tray menu item "${label}" in ${JSON.stringify(items)}`,
      );
    await dbusSend(
      this.service,
      path,
      "com.canonical.dbusmenu.Event",
      `int32:${item.id}`,
      "string:clicked",
      "variant:int32:0",
      "uint32:0",
    );
  }

  /** A left click on the icon. */
  activate() {
    return dbusSend(
      this.service,
      this.path,
      "org.kde.StatusNotifierItem.Activate",
      "int32:0",
      "int32:0",
    );
  }
}

/**
 * Starts the tray host (status_notifier_watcher) on the session bus; it must be there before the
 * application starts. `trayOf(pid)` resolves with the tray that the process `pid` registers:
 * other tests may run applications on the same bus, and only the given process's tray counts.
 */
export async function startTrayWatcher(program) {
  const watcher = spawn(program, [], { stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  const waiting = new Map(); // pid → resolve
  const settle = () => {
    for (const item of output.matchAll(/^item (\S+) (\S+) (\d+)$/gm)) {
      const resolve = waiting.get(Number(item[3]));
      if (!resolve) continue;
      waiting.delete(Number(item[3]));
      resolve(new TrayItem(item[1], item[2]));
    }
  };
  watcher.stdout.on("data", (chunk) => {
    output += chunk;
    settle();
  });
  await new Promise((resolve) => watcher.stdout.once("data", resolve));
  return {
    /** Rejects, naming the process, when no tray of it has come within `timeoutMs`. */
    trayOf(pid, timeoutMs = 90000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          waiting.delete(pid);
          reject(
            new Error(
              `no tray item of process ${pid} after ${timeoutMs / 1000} s; trays so far: ${output.match(/^item .*$/gm)?.join("; ") ?? "none"}`,
            ),
          );
        }, timeoutMs);
        waiting.set(pid, (item) => {
          clearTimeout(timer);
          resolve(item);
        });
        settle();
      });
    },
    stop() {
      watcher.kill();
    },
  };
}
