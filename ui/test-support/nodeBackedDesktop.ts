// The built window in Debian's Chromium as if the desktop host served it: the page gets the
// library services (`window.__orvane.fs`, `path`, `dialog`, `shell`) answered in Node by the Node
// implementation of the same services over real folders, and the host's channel marker, so that
// it runs in desktop mode with the library column. Host commands (tray) have no host to answer
// them and fail quietly, as they are allowed to. Bytes cross the binding as Base64.
import type { Page } from "playwright-core";
import { createNodePlatform, type NodePlatform } from "../src/platform/node";
import { openBrowser, type Browser } from "./chromium";

export interface NodeBackedDesktop {
  browser: Browser;
  page: Page;
  platform: NodePlatform;
}

type Service = "fs" | "path" | "dialog" | "shell";

async function answer(
  platform: NodePlatform,
  service: Service,
  operation: string,
  args: unknown[],
) {
  if (service === "fs" && operation === "readFile") {
    const bytes = await platform.fs.readFile(args[0] as string, args[1] as undefined);
    return Buffer.from(bytes).toString("base64");
  }
  if (service === "fs" && operation === "writeFile") {
    const bytes = new Uint8Array(Buffer.from(args[1] as string, "base64"));
    return platform.fs.writeFile(args[0] as string, bytes, args[2] as undefined);
  }
  const target = platform[service] as unknown as Record<string, (...given: unknown[]) => unknown>;
  const call = target[operation];
  if (typeof call !== "function") throw new Error(`no operation ${service}.${operation}`);
  return call.apply(target, args);
}

/** Installed in the page before its own scripts run. */
function installServices() {
  type Binding = (service: string, operation: string, args: unknown[]) => Promise<unknown>;
  const page = window as unknown as {
    qt: { webChannelTransport: object };
    __orvane: Record<string, unknown>;
    __orvaneNodeCall: Binding;
  };
  page.qt = { webChannelTransport: {} };
  const call =
    (service: string, operation: string) =>
    (...args: unknown[]) =>
      page.__orvaneNodeCall(service, operation, args);
  const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const toBase64 = (bytes: Uint8Array) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    }
    return btoa(text);
  };
  const operations = (service: string, names: string[]) =>
    Object.fromEntries(names.map((name) => [name, call(service, name)]));
  const fs = operations("fs", [
    "exists",
    "readTextFile",
    "writeTextFile",
    "mkdir",
    "readDir",
    "stat",
    "remove",
    "rename",
  ]);
  fs.readFile = async (...args: unknown[]) =>
    fromBase64((await page.__orvaneNodeCall("fs", "readFile", args)) as string);
  fs.writeFile = (path: unknown, bytes: unknown, options: unknown) =>
    page.__orvaneNodeCall("fs", "writeFile", [path, toBase64(bytes as Uint8Array), options]);
  const services: Record<string, unknown> = {
    fs,
    path: operations("path", [
      "homeDir",
      "appConfigDir",
      "appDataDir",
      "join",
      "dirname",
      "basename",
    ]),
    dialog: operations("dialog", ["open"]),
    shell: operations("shell", ["run", "openUrl"]),
  };
  // The page's own platform modules put the host's services on the same handle; these stay.
  page.__orvane = {};
  for (const [name, service] of Object.entries(services)) {
    Object.defineProperty(page.__orvane, name, {
      get: () => service,
      set: () => {},
      enumerable: true,
    });
  }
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
  await browser.context.exposeFunction(
    "__orvaneNodeCall",
    (service: Service, operation: string, args: unknown[]) =>
      answer(platform, service, operation, args ?? []),
  );
  await browser.context.addInitScript(installServices);
  await browser.context.addInitScript(recordToasts);
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(url);
  return { browser, page, platform };
}

export { createNodePlatform };
