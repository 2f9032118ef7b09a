// The waveform's outline of long recordings inside Chromium, from real files made by ffmpeg: ten
// silent seconds, then ten seconds of a tone at half of full scale.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type Browser } from "../test-support/chromium";
import { bundleForPage } from "../test-support/pageBundle";

let browser: Browser;
let page: Page;
const folder = mkdtempSync(join(tmpdir(), "orvane-outline-"));

beforeAll(async () => {
  const script = await bundleForPage(join(__dirname, "audioHelpers.page.ts"), "audioHelpers");
  browser = await openBrowser();
  page = await browser.context.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({ content: script });
});
afterAll(async () => {
  await browser?.close();
  rmSync(folder, { recursive: true, force: true });
});

const halfLoud = "if(lt(t,10),0,0.5*sin(2*PI*440*t))";
let made = 0;
function recording(format: string[], channels = 2): Buffer {
  const path = join(folder, `recording-${++made}`);
  execFileSync("ffmpeg", [
    ...["-v", "error", "-f", "lavfi"],
    ...["-i", `aevalsrc=exprs='${Array(channels).fill(halfLoud).join("|")}':s=44100:d=20`],
    ...format,
    path,
  ]);
  return readFileSync(path);
}

interface Outline {
  peaks: number[];
  duration?: number;
}
const outlineOf = (bytes: Buffer) =>
  page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const outline = await window.audioHelpers.waveformOutline(new Blob([bytes]), 200);
    return outline && { peaks: [...outline.peaks], duration: outline.duration };
  }, bytes.toString("base64")) as Promise<Outline | null>;

describe("the waveform's outline", () => {
  it.each([
    ["M4A, sample table last", ["-c:a", "aac", "-f", "ipod"], 2],
    ["M4A, sample table first, mono", ["-c:a", "aac", "-movflags", "+faststart", "-f", "ipod"], 1],
    ["WAV", ["-c:a", "pcm_s16le", "-f", "wav"], 2],
  ])("of %s shows the silent half and the loud half", async (_, format, channels) => {
    const outline = await outlineOf(recording(format as string[], channels as number));
    expect(outline).not.toBeNull();
    const { peaks } = outline!;
    expect(peaks.length).toBe(200);
    const half = peaks.length / 2;
    // A stretch at the border may hold a little of both.
    expect(Math.max(...peaks.slice(0, half - 2))).toBeLessThan(0.02);
    const loud = peaks.slice(half + 2);
    expect(Math.min(...loud)).toBeGreaterThan(0.4);
    expect(Math.max(...loud)).toBeLessThan(0.6);
  });

  it("of a WAV file tells its length; other formats give none", async () => {
    expect((await outlineOf(recording(["-c:a", "pcm_s16le", "-f", "wav"])))?.duration).toBe(20);
    expect(await outlineOf(recording(["-c:a", "libopus", "-f", "webm"]))).toBeNull();
    expect(await outlineOf(Buffer.from("not audio at all"))).toBeNull();
  });
});
