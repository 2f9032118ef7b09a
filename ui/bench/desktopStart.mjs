// Cold start of the desktop host, with its embedded user interface, to the page's load event
// and to the window first on screen, over several runs; optionally against a second build
// (for example one that embeds only a placeholder page), run alternately in one invocation.
// Usage (inside tools/with-test-env):
//   node --experimental-websocket desktopStart.mjs ORVANE [RUNS] [REFERENCE_ORVANE]
import process from "node:process";
import { startHost } from "../../host/tests/support/host.mjs";

const [orvane, runsText = "5", reference] = process.argv.slice(2);
const runs = Number(runsText);

async function coldStart(binary) {
  const host = await startHost(binary);
  try {
    await host.cdp.waitFor(
      `performance.timing.loadEventEnd > 0 && document.querySelector("h1") !== null`,
      30000,
    );
    // The window marks the moment it is first on screen; a page without the mark (the
    // placeholder) has its heading in place by the load event.
    const page = await host.cdp.evaluate(`(() => {
      const mark = performance.getEntriesByName("orvane-window-shown")[0];
      return {
        load: performance.timing.loadEventEnd,
        shown: mark ? performance.timeOrigin + mark.startTime : performance.timing.loadEventEnd,
      };
    })()`);
    return { load: page.load - host.startedAt, shown: page.shown - host.startedAt };
  } finally {
    await host.stop();
  }
}

const print = (line) => process.stdout.write(`${line}\n`);

const median = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length ? Math.round(sorted[Math.floor(sorted.length / 2)]) : null;
};

const binaries = reference ? { ui: orvane, reference } : { ui: orvane };
const results = Object.fromEntries(Object.keys(binaries).map((name) => [name, []]));
await coldStart(orvane); // warm the disk cache once; not counted
for (let run = 0; run < runs; run++) {
  for (const [name, binary] of Object.entries(binaries))
    results[name].push(await coldStart(binary));
}
for (const [name, samples] of Object.entries(results)) {
  const load = median(samples.map((s) => s.load));
  const shown = median(samples.map((s) => s.shown));
  print(`${name}: median of ${runs} cold starts: load event ${load} ms, window shown ${shown} ms`);
  print(`  load events: ${samples.map((s) => Math.round(s.load)).join(", ")} ms`);
  print(`  window shown: ${samples.map((s) => Math.round(s.shown)).join(", ")} ms`);
}
if (reference) {
  for (const [field, label] of [
    ["load", "load event"],
    ["shown", "window shown"],
  ]) {
    const ratio =
      median(results.ui.map((s) => s[field])) / median(results.reference.map((s) => s[field]));
    print(`${label}, embedded UI against the reference build: ${ratio.toFixed(2)}×`);
  }
}
