// The real desktop window for end-to-end tests and benchmarks: `orvane` started with a home
// folder and a data folder of the test's own, driven over its DevTools endpoint with raw CDP,
// and page expressions that find the window's rows, buttons and toasts.
import * as nodeFs from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

export interface CdpPage {
  send(method: string, params?: object): Promise<unknown>;
  evaluate(expression: string): Promise<unknown>;
  waitFor(expression: string, timeoutMs?: number): Promise<unknown>;
  /** The page's last console lines. */
  pageLog: string[];
}

export interface RunningHost {
  child: { pid: number };
  /** The DevTools port, which a restarted host takes again. */
  port: number;
  cdp: CdpPage;
  stop(): Promise<void>;
}

export interface DesktopWindowOptions {
  /** The user's home; the data folder must lie below it (the host's file scope). */
  home: string;
  dataRoot: string;
  /** Further environment of the host (service addresses, PATH). */
  env?: Record<string, string>;
  /** Local-storage items set before the window reads its settings. */
  storage?: Record<string, string>;
  /** A page expression that is true once the window has listed the data folder. */
  ready: string;
  /** The DevTools port, instead of a free one. */
  port?: number;
}

const repository = resolve(__dirname, "../..");

/** Starts the host, points it at the data folder (config.json) and waits until `ready`. */
export async function openDesktopWindow(
  binary: string,
  options: DesktopWindowOptions,
): Promise<RunningHost> {
  const support = pathToFileURL(join(repository, "host/tests/support/host.mjs")).href;
  const { startHost } = (await import(support)) as {
    startHost(
      binary: string,
      env: Record<string, string>,
      options: { port?: number },
    ): Promise<RunningHost>;
  };
  const { home } = options;
  const host = await startHost(
    binary,
    {
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      ...options.env,
    },
    { port: options.port },
  );
  await host.cdp.send("Runtime.enable");
  await host.cdp.waitFor("window.__orvane?.path !== undefined", 30_000);
  const configDir = (await host.cdp.evaluate("window.__orvane.path.appConfigDir()")) as string;
  nodeFs.mkdirSync(configDir, { recursive: true });
  nodeFs.writeFileSync(
    join(configDir, "config.json"),
    JSON.stringify({ dataRoot: options.dataRoot }, null, 2),
  );
  const storage = JSON.stringify(options.storage ?? {});
  await host.cdp.evaluate(
    `for (const [key, value] of Object.entries(${storage})) localStorage.setItem(key, value);
     location.reload()`,
  );
  await new Promise((done) => setTimeout(done, 500));
  await host.cdp.waitFor(options.ready, 60_000);
  return host;
}

/** Runs a page expression as if it were the user's own action (media may start playing). */
export async function act(cdp: CdpPage, expression: string): Promise<unknown> {
  const result = (await cdp.send("Runtime.evaluate", {
    expression,
    awaitPromise: true,
    returnByValue: true,
    userGesture: true,
  })) as {
    result: { value: unknown };
    exceptionDetails?: { text: string; exception?: { description?: string } };
  };
  if (result.exceptionDetails) {
    throw new Error(result.exceptionDetails.exception?.description ?? result.exceptionDetails.text);
  }
  return result.result.value;
}

/** The list row of a recording. */
export const rowOf = (id: string) =>
  `document.querySelector('.recording-item[data-recording=${JSON.stringify(id)}]')`;

/** A button inside `scope` by its text or its accessible label. */
export const buttonIn = (scope: string, name: string) =>
  `[...(${scope}).querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(name)} || b.getAttribute('aria-label') === ${JSON.stringify(name)})`;

export const clickButton = (cdp: CdpPage, scope: string, name: string) =>
  act(cdp, `(${buttonIn(scope, name)}).click()`);

/** The text of the first toast on show whose text contains `title`. */
export const toastText = (title: string) =>
  `[...document.querySelectorAll('[role=status]')].map((t) => t.textContent).find((t) => t.includes(${JSON.stringify(title)}))`;

/** Waits for a toast whose text contains `title` and gives its whole text. */
export async function toastShown(cdp: CdpPage, title: string): Promise<string> {
  try {
    await cdp.waitFor(`!!(${toastText(title)})`, 30_000);
  } catch (error) {
    const onShow = await cdp
      .evaluate(`[...document.querySelectorAll('[role=status]')].map((t) => t.textContent)`)
      .catch(() => "unknown");
    throw new Error(
      `${(error as Error).message}\ntoasts on show: ${JSON.stringify(onShow)}\n` +
        `page log:\n${cdp.pageLog.join("\n")}`,
    );
  }
  return (await cdp.evaluate(toastText(title))) as string;
}

/** Closes every toast on show and waits until they are gone. */
export async function closeToasts(cdp: CdpPage): Promise<void> {
  await act(
    cdp,
    `[...document.querySelectorAll('[role=status] button[aria-label="Close"]')].forEach((b) => b.click())`,
  );
  await cdp.waitFor(`document.querySelectorAll('[role=status]').length === 0`, 15_000);
}

/** Types into the text field that `field` finds as the user would; Enter after it when asked. */
export const typeInto = (cdp: CdpPage, field: string, text: string, enter = false) =>
  act(
    cdp,
    `(() => {
    const field = ${field};
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, ${JSON.stringify(text)});
    field.dispatchEvent(new Event('input', { bubbles: true }));
    if (${enter}) field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  })()`,
  );

/** Types a name into the work column's recording-name field as the user would. */
export const typeRecordingName = (cdp: CdpPage, name: string) =>
  typeInto(
    cdp,
    `document.querySelector('input[placeholder="Название записи (необязательно)"]')`,
    name,
  );
