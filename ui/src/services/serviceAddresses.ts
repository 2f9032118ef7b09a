// Addresses of the online services. Compiled-in defaults; the desktop host or the server that
// serves the page overrides them (tests point them at local fakes).
//
// Where the page learns them, first match wins:
//   1. the addresses that the desktop host hands the page;
//   2. the JSON file `service-addresses.json` beside the page, read with XMLHttpRequest because
//      `fetch` cannot read the desktop window's own URL scheme.
// Every field is optional; a missing field keeps its default.

export interface ServiceAddresses {
  /** REST base of the transcription service, without a trailing slash. */
  transcriptionRestUrl: string;
  /** Streaming base of the transcription service. */
  transcriptionStreamingUrl: string;
  /** The maker's server; empty means the origin that served the page. */
  makerServerUrl: string;
}

export const DEFAULT_SERVICE_ADDRESSES: ServiceAddresses = {
  transcriptionRestUrl: "https://api.assemblyai.com",
  transcriptionStreamingUrl: "wss://streaming.assemblyai.com",
  makerServerUrl: "",
};

export const SERVICE_ADDRESSES_FILE = "service-addresses.json";

let current: ServiceAddresses = { ...DEFAULT_SERVICE_ADDRESSES };

export function serviceAddresses(): ServiceAddresses {
  return current;
}

export function configureServiceAddresses(overrides: unknown): ServiceAddresses {
  current = { ...current, ...pickAddresses(overrides) };
  return current;
}

export function resetServiceAddresses(): void {
  current = { ...DEFAULT_SERVICE_ADDRESSES };
}

/** Takes the addresses handed by the host, else those beside the page, else the defaults. */
export async function loadServiceAddresses(handed: unknown): Promise<ServiceAddresses> {
  if (handed !== undefined) return configureServiceAddresses(handed);
  const fromFile = await readJsonBesidePage(SERVICE_ADDRESSES_FILE);
  return fromFile === undefined ? current : configureServiceAddresses(fromFile);
}

function pickAddresses(value: unknown): Partial<ServiceAddresses> {
  if (typeof value !== "object" || value === null) return {};
  const source = value as Record<string, unknown>;
  const picked: Partial<ServiceAddresses> = {};
  for (const key of Object.keys(DEFAULT_SERVICE_ADDRESSES) as (keyof ServiceAddresses)[]) {
    const field = source[key];
    if (typeof field === "string") picked[key] = field.replace(/\/+$/, "");
  }
  return picked;
}

function readJsonBesidePage(name: string): Promise<unknown> {
  if (typeof XMLHttpRequest === "undefined") return Promise.resolve(undefined);
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open("GET", name);
    request.responseType = "text";
    request.onload = () => {
      if (request.status !== 200 && request.status !== 0) return resolve(undefined);
      try {
        resolve(JSON.parse(request.responseText) as unknown);
      } catch {
        resolve(undefined);
      }
    };
    request.onerror = () => resolve(undefined);
    request.send();
  });
}
