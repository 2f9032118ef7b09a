// Takes the picture of the window shown in the README: the real `orvane` with a small sample
// library in a home folder of its own, its page captured over the DevTools endpoint.
// Usage (inside tools/with-test-env): node --experimental-websocket screenshot.mjs ORVANE OUTPUT.png
import { execFileSync } from "node:child_process";
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startHost } from "../tests/support/host.mjs";

const [orvane, output] = process.argv.slice(2);
if (!orvane || !output) {
  console.error("usage: screenshot.mjs ORVANE OUTPUT.png");
  process.exit(2);
}

// Oldest first: the list shows the most recently created folder at the top.
const SAMPLES = [
  { name: "22.05.2026T10:02", duration: 912.4, transcript: false },
  { name: "Планёрка 25.05", duration: 2710.2, transcript: true },
  { name: "26.05.2026T13:34", duration: 1834.6, transcript: true },
];

const TRANSCRIPT = `[00:00:02] Speaker A:
Добрый день! Давайте начнём с итогов прошлой недели.

[00:00:09] Speaker B:
Релиз вышел вовремя, отзывы в основном хорошие.
`;

function sampleLibrary(home) {
  const data = join(home, "Orvane");
  const audio = join(home, "sample.m4a");
  const tone = "-v error -f lavfi -i sine=frequency=440:duration=2 -c:a aac";
  execFileSync("ffmpeg", [...tone.split(" "), audio]);
  for (const sample of SAMPLES) {
    const folder = join(data, sample.name);
    mkdirSync(folder, { recursive: true });
    copyFileSync(audio, join(folder, "audio.m4a"));
    writeFileSync(
      join(folder, "meta.json"),
      JSON.stringify({ duration: sample.duration }),
    );
    if (sample.transcript)
      writeFileSync(join(folder, `${sample.name}.txt`), TRANSCRIPT);
  }
  const config = join(home, ".config", "app.orvane.desktop");
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(config, "config.json"),
    JSON.stringify({ dataRoot: data }, null, 2),
  );
}

const home = mkdtempSync(join(tmpdir(), "orvane-screenshot-"));
let host;
try {
  sampleLibrary(home);
  host = await startHost(orvane, {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
  });
  const page = host.cdp;
  await page.waitFor(
    "document.readyState === 'complete' && window.__orvane !== undefined",
    30000,
  );
  // An API key, so that the window shows its settings line instead of asking for one.
  await page.evaluate(
    "localStorage.setItem('assemblyai_api_key', 'sample-key'); location.reload(); true",
  );
  await page.waitFor(
    "document.readyState === 'complete' && document.body.innerText.includes('22.05.2026 10:02')",
    30000,
  );
  await new Promise((resolve) => setTimeout(resolve, 1000)); // fonts and fades settle
  const { data } = await page.send("Page.captureScreenshot", { format: "png" });
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, Buffer.from(data, "base64"));
  console.log(`screenshot: ${output}`);
} finally {
  await host?.stop();
  rmSync(home, { recursive: true, force: true });
}
