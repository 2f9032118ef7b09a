// Addresses of the online services. Compiled-in defaults; the desktop host or the server that
// serves the page overrides them (tests point them at local fakes). They are read once at
// start-up and handed to the clients that need them.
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

/** Takes the addresses handed by the host, else those beside the page; a missing field keeps its default. */
export async function loadServiceAddresses(handed: unknown): Promise<ServiceAddresses> {
  const given = handed !== undefined ? handed : await readJsonBesidePage(SERVICE_ADDRESSES_FILE);
  return { ...DEFAULT_SERVICE_ADDRESSES, ...pickAddresses(given) };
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
