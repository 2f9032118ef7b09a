// The platform services of a real `orvane`, reached from Node: each call is evaluated in the
// host's page over its DevTools endpoint as a call of `window.__orvane.<service>.<operation>`,
// so the library's tests exercise the host's own services, scope checks and error texts.
// Bytes cross as Base64. One host runs per test file, with `home` as its home folder.
import { existsSync } from "node:fs";
import * as nodePath from "node:path";
import { pathToFileURL } from "node:url";
import type {
  DialogService,
  FileSystemService,
  LibraryListingService,
  LibraryPlatform,
  PathService,
  ShellService,
} from "../../src/platform/types";

interface CdpPage {
  evaluate(expression: string): Promise<unknown>;
  waitFor(expression: string, timeoutMs?: number): Promise<unknown>;
  send(method: string, params?: object): Promise<unknown>;
}

interface RunningHost {
  cdp: CdpPage;
  stop(): Promise<void>;
}

const repository = nodePath.resolve(import.meta.dirname, "../../..");

/** Starts `orvane` (ORVANE_BINARY, or the build folder's) with `home` as its home folder. */
export async function startHostPlatform(home: string): Promise<{
  platform: LibraryPlatform;
  /** Evaluates an expression in the host's page; a promise is awaited. */
  evaluate(expression: string): Promise<unknown>;
  stop(): Promise<void>;
}> {
  const binary = process.env.ORVANE_BINARY ?? nodePath.join(repository, "build/host/orvane");
  if (!existsSync(binary)) throw new Error(`no orvane at ${binary}: build it or set ORVANE_BINARY`);
  const support = pathToFileURL(nodePath.join(repository, "host/tests/support/host.mjs")).href;
  const { startHost } = (await import(support)) as {
    startHost(binary: string, env: Record<string, string>): Promise<RunningHost>;
  };
  const host = await startHost(binary, {
    HOME: home,
    XDG_CONFIG_HOME: nodePath.join(home, ".config"),
    XDG_DATA_HOME: nodePath.join(home, ".local/share"),
    XDG_CACHE_HOME: nodePath.join(home, ".cache"),
  });
  try {
    await host.cdp.send("Runtime.enable");
    await host.cdp.waitFor("window.__orvane !== undefined && window.__orvane.fs !== undefined");
  } catch (error) {
    await host.stop();
    throw error;
  }
  return {
    platform: remotePlatform(host.cdp),
    evaluate: (expression) => host.cdp.evaluate(expression),
    stop: () => host.stop(),
  };
}

/** The arguments as JSON text, without the trailing ones left out by the caller. */
function argumentList(args: unknown[]): string {
  const given = [...args];
  while (given.length > 0 && given[given.length - 1] === undefined) given.pop();
  return JSON.stringify(given);
}

function remotePlatform(page: CdpPage): LibraryPlatform {
  const call = (service: string, operation: string, args: unknown[]) =>
    page.evaluate(`window.__orvane.${service}.${operation}(...${argumentList(args)})`);
  const forward = <T extends object>(service: string, operations: string[]): T =>
    Object.fromEntries(
      operations.map((operation) => [
        operation,
        (...args: unknown[]) => call(service, operation, args),
      ]),
    ) as T;

  const fs = forward<FileSystemService>("fs", [
    "exists",
    "readTextFile",
    "writeTextFile",
    "mkdir",
    "readDir",
    "stat",
    "remove",
    "rename",
  ]);
  fs.readFile = async (path, options) => {
    const base64 = (await page.evaluate(`(async () => {
      const bytes = await window.__orvane.fs.readFile(...${argumentList([path, options])});
      let text = "";
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode(...bytes.subarray(i, i + 8192));
      }
      return btoa(text);
    })()`)) as string;
    return new Uint8Array(Buffer.from(base64, "base64"));
  };
  fs.writeFile = async (path, data, options) => {
    const base64 = Buffer.from(data).toString("base64");
    const rest = argumentList([options]).slice(1, -1);
    await page.evaluate(`(async () => {
      const bytes = Uint8Array.from(atob(${JSON.stringify(base64)}), (c) => c.charCodeAt(0));
      await window.__orvane.fs.writeFile(${JSON.stringify(path)}, bytes${rest ? `, ${rest}` : ""});
    })()`);
  };

  return {
    fs,
    path: forward<PathService>("path", [
      "homeDir",
      "appConfigDir",
      "appDataDir",
      "join",
      "dirname",
      "basename",
    ]),
    dialog: forward<DialogService>("dialog", ["open"]),
    shell: forward<ShellService>("shell", ["run", "openUrl"]),
    listing: forward<LibraryListingService>("listing", ["listRecordings"]),
  };
}
