// The trim dialog in the real desktop window: `orvane` (ORVANE_BINARY) under the test
// environment, driven over its DevTools endpoint with raw CDP and real mouse events, on a
// prepared data folder. Skipped without ORVANE_BINARY.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  act as actIn,
  buttonIn,
  clickButton,
  openDesktopWindow,
  rowOf,
  toastText,
  type RunningHost,
} from "../test-support/desktopWindow";
import { shortenForToast } from "../src/window/toastText";

const binary = process.env.ORVANE_BINARY;
const RECORDING = "Созвон";
// A rate no audio context starts with here: the cut must keep it rather than the engine's own.
const SOURCE_RATE = 32000;

let host: RunningHost;
let home: string;
let dataRoot: string;

const at = (path: string) => join(dataRoot, path);
const act = (expression: string) => actIn(host.cdp, expression);
const dialog = `document.querySelector('[data-testid=trim-dialog]')`;
const field = (label: string) => `${dialog}.querySelector('input[aria-label="${label}"]')`;
const fieldValue = (label: string) => host.cdp.evaluate(`${field(label)}.value`);
const chosen = () =>
  host.cdp.evaluate(`${dialog}.querySelector('[data-testid=trim-chosen]').textContent`);
/** The waveform's own elements live in its shadow tree. */
const shadow = `${dialog}.querySelector('[data-testid=trim-waveform]').firstElementChild.shadowRoot`;

/** Types into a time field as the user would and leaves it with Enter. */
async function type(label: string, text: string) {
  await act(`(() => {
    const input = ${field(label)};
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(text)});
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  })()`);
}

async function mouse(type: string, x: number, y: number) {
  await host.cdp.send("Input.dispatchMouseEvent", {
    type,
    x,
    y,
    button: "left",
    buttons: type === "mouseReleased" ? 0 : 1,
    clickCount: 1,
  });
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}
const boxOf = (expression: string) =>
  host.cdp.evaluate(
    `(() => { const r = (${expression}).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`,
  ) as Promise<Box>;

/** The element's box once it has stopped moving (the dialog opens with an animation). */
async function settledBoxOf(expression: string): Promise<Box> {
  let last = await boxOf(expression);
  for (let tries = 0; tries < 50; tries++) {
    await new Promise((done) => setTimeout(done, 100));
    const box = await boxOf(expression);
    if (JSON.stringify(box) === JSON.stringify(last)) return box;
    last = box;
  }
  return last;
}

function wavFacts(path: string) {
  const bytes = nodeFs.readFileSync(path);
  return {
    riff: bytes.toString("ascii", 0, 4),
    channels: bytes.readUInt16LE(22),
    rate: bytes.readUInt32LE(24),
    frames: bytes.readUInt32LE(40) / (bytes.readUInt16LE(22) * 2),
  };
}

describe.skipIf(!binary)("trim dialog in the desktop window", () => {
  beforeAll(async () => {
    home = nodeFs.mkdtempSync(join(tmpdir(), "orvane-desktop-trim-"));
    dataRoot = join(home, "Data");
    nodeFs.mkdirSync(at(RECORDING), { recursive: true });
    execFileSync("ffmpeg", [
      ...["-v", "error", "-y", "-f", "lavfi"],
      ...["-i", `sine=frequency=440:sample_rate=${SOURCE_RATE}:duration=60`],
      ...["-ac", "2", "-c:a", "aac", at(`${RECORDING}/audio.m4a`)],
    ]);
    nodeFs.writeFileSync(at(`${RECORDING}/${RECORDING}.txt`), "[00:00] Speaker A:\nПривет.");
    nodeFs.writeFileSync(at(`${RECORDING}/meta.json`), JSON.stringify({ duration: 60 }));
    nodeFs.writeFileSync(at(`${RECORDING}/speakers.meta.json`), '{"transcriptId":"t1"}');
    host = await openDesktopWindow(binary!, {
      home,
      dataRoot,
      ready: "document.querySelectorAll('.recording-item').length === 1",
    });
  }, 120_000);

  afterAll(async () => {
    await host?.stop();
    if (home) nodeFs.rmSync(home, { recursive: true, force: true });
  });

  it("opens from the scissors with the whole recording chosen and no cut possible", async () => {
    await clickButton(host.cdp, rowOf(RECORDING), "Обрезать аудио");
    await host.cdp.waitFor(`!!(${dialog})`, 30_000);
    await host.cdp.waitFor(`!(${buttonIn(dialog, "Прослушать")}).disabled`, 30_000);
    await host.cdp.waitFor(`!!${shadow}?.querySelector('[part~=region-handle-left]')`, 10_000);
    expect(await fieldValue("Начало:")).toBe("0:00");
    expect(await fieldValue("Конец:")).toBe("1:00");
    expect(await chosen()).toBe("Выбрано: 1:00 из 1:00");
    expect(await host.cdp.evaluate(`(${buttonIn(dialog, "Обрезать")}).disabled`)).toBe(true);
    expect(await host.cdp.evaluate(`(${buttonIn(dialog, "Экспорт фрагмента")}).disabled`)).toBe(
      false,
    );
  });

  it("moves the start field when the selection's left edge is dragged with the mouse", async () => {
    // Another test's window mapped under the display's pointer makes the page see the pointer
    // leave, which ends a drag; a second drag tells that apart from a drag that does not work.
    for (let attempt = 1; ; attempt++) {
      const waveform = await settledBoxOf(`${dialog}.querySelector('[data-testid=trim-waveform]')`);
      const handle = await settledBoxOf(`${shadow}.querySelector('[part~=region-handle-left]')`);
      const y = handle.y + handle.height / 2;
      const from = handle.x + handle.width / 2;
      const to = waveform.x + waveform.width / 6;
      await mouse("mouseMoved", from, y);
      await mouse("mousePressed", from, y);
      for (let step = 1; step <= 10; step++) {
        await mouse("mouseMoved", from + ((to - from) * step) / 10, y);
      }
      await mouse("mouseReleased", to, y);
      try {
        await host.cdp.waitFor(`${field("Начало:")}.value !== "0:00"`, 5_000);
        break;
      } catch (error) {
        if (attempt === 2) throw error;
      }
    }
    const [minutes, seconds] = String(await fieldValue("Начало:"))
      .split(":")
      .map(Number);
    expect(minutes! * 60 + seconds!).toBeGreaterThanOrEqual(8);
    expect(minutes! * 60 + seconds!).toBeLessThanOrEqual(11);
    expect(await host.cdp.evaluate(`(${buttonIn(dialog, "Обрезать")}).disabled`)).toBe(false);
  });

  it("takes typed times that fit the selection and refuses the others", async () => {
    await type("Начало:", "1:30");
    expect(await fieldValue("Начало:")).not.toBe("1:30");
    await type("Начало:", "0:10");
    await type("Конец:", "0:05");
    expect([await fieldValue("Начало:"), await fieldValue("Конец:")]).toEqual(["0:10", "1:00"]);
    await type("Конец:", "0:40");
    expect(await fieldValue("Конец:")).toBe("0:40");
    expect(await chosen()).toBe("Выбрано: 0:30 из 1:00");
    // The typed times move the selection on the waveform too.
    const region = await boxOf(`${shadow}.querySelector('[part~=region]')`);
    const waveform = await boxOf(`${dialog}.querySelector('[data-testid=trim-waveform]')`);
    expect(region.width / waveform.width).toBeCloseTo(0.5, 1);
  });

  it("previews the selection and stops it", async () => {
    await clickButton(host.cdp, dialog, "Прослушать");
    await host.cdp.waitFor(`!!(${buttonIn(dialog, "Стоп")})`, 10_000);
    await clickButton(host.cdp, dialog, "Стоп");
    await host.cdp.waitFor(`!!(${buttonIn(dialog, "Прослушать")})`, 10_000);
  });

  it("exports the selection as a WAV clip into the download folder, the recording unchanged", async () => {
    await clickButton(host.cdp, dialog, "Экспорт фрагмента");
    await host.cdp.waitFor(`!!(${toastText("Сохранено в загрузки")})`, 60_000);
    const downloads = join(home, "Downloads");
    const saved = nodeFs.readdirSync(downloads);
    expect(saved).toEqual([
      expect.stringMatching(/^clip_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d_0m10s-0m40s\.wav$/),
    ]);
    const clip = join(downloads, saved[0]!);
    expect(await host.cdp.evaluate(toastText("Сохранено в загрузки"))).toContain(
      shortenForToast(clip),
    );
    expect(wavFacts(clip)).toEqual({
      riff: "RIFF",
      channels: 2,
      rate: SOURCE_RATE,
      frames: 30 * SOURCE_RATE,
    });
    expect(nodeFs.readdirSync(at(RECORDING)).sort()).toEqual(
      [`${RECORDING}.txt`, "audio.m4a", "meta.json", "speakers.meta.json"].sort(),
    );
    expect(await host.cdp.evaluate(`!!(${dialog})`)).toBe(true);
  });

  it("asks before a cut that deletes the transcript, and changes nothing when cancelled", async () => {
    const confirm = `document.querySelector('[data-testid=trim-confirm]')`;
    const before = nodeFs
      .readdirSync(at(RECORDING))
      .map((name) => [name, nodeFs.readFileSync(at(`${RECORDING}/${name}`)).toString("base64")]);
    await clickButton(host.cdp, dialog, "Обрезать");
    await host.cdp.waitFor(`!!(${confirm})`, 10_000);
    expect(await host.cdp.evaluate(`${confirm}.textContent`)).toContain(
      "Транскрипт этой записи и имена спикеров в нём будут удалены",
    );
    await clickButton(host.cdp, confirm, "Отмена");
    await host.cdp.waitFor(`!(${confirm})`, 10_000);
    expect(await host.cdp.evaluate(`!!(${dialog})`)).toBe(true);
    const after = nodeFs
      .readdirSync(at(RECORDING))
      .map((name) => [name, nodeFs.readFileSync(at(`${RECORDING}/${name}`)).toString("base64")]);
    expect(after).toEqual(before);
  });

  it("cuts the recording to audio.wav of the selection at the recording's rate and channels", async () => {
    await clickButton(host.cdp, dialog, "Обрезать");
    const confirm = `document.querySelector('[data-testid=trim-confirm]')`;
    await host.cdp.waitFor(`!!(${confirm})`, 10_000);
    await clickButton(host.cdp, confirm, "Обрезать");
    await host.cdp.waitFor(`!!(${toastText("Аудио обрезано")})`, 60_000);
    expect(await host.cdp.evaluate(toastText("Аудио обрезано"))).toContain(
      "Рекомендуем повторить транскрибацию",
    );
    await host.cdp.waitFor(`!(${dialog})`, 10_000);
    expect(nodeFs.readdirSync(at(RECORDING)).sort()).toEqual([
      "audio.wav",
      "meta.json",
      "speakers.meta.json",
    ]);
    expect(wavFacts(at(`${RECORDING}/audio.wav`))).toEqual({
      riff: "RIFF",
      channels: 2,
      rate: SOURCE_RATE,
      frames: 30 * SOURCE_RATE,
    });
    expect(JSON.parse(nodeFs.readFileSync(at(`${RECORDING}/meta.json`), "utf8"))).toEqual({
      duration: 30,
    });
    const row = rowOf(RECORDING);
    await host.cdp.waitFor(`!!(${buttonIn(row, "Транскриб.")})`, 10_000);
    expect(await host.cdp.evaluate(`!!(${buttonIn(row, "Текст")})`)).toBe(false);
    expect(await host.cdp.evaluate(`${row}.querySelector('.recording-duration').textContent`)).toBe(
      " (0:30)",
    );
  });
  it("cuts the cut recording again, its WAV samples copied from the range as they were", async () => {
    const before = nodeFs.readFileSync(at(`${RECORDING}/audio.wav`));
    await clickButton(host.cdp, rowOf(RECORDING), "Обрезать аудио");
    await host.cdp.waitFor(
      `!!(${dialog}) && !(${buttonIn(dialog, "Прослушать")}).disabled`,
      30_000,
    );
    expect(await chosen()).toBe("Выбрано: 0:30 из 0:30");
    await type("Начало:", "0:05");
    await type("Конец:", "0:15");
    await clickButton(host.cdp, dialog, "Обрезать");
    await host.cdp.waitFor(`!(${dialog})`, 60_000);
    const after = nodeFs.readFileSync(at(`${RECORDING}/audio.wav`));
    expect(wavFacts(at(`${RECORDING}/audio.wav`))).toEqual({
      riff: "RIFF",
      channels: 2,
      rate: SOURCE_RATE,
      frames: 10 * SOURCE_RATE,
    });
    const frameBytes = 4;
    const from = 44 + 5 * SOURCE_RATE * frameBytes;
    expect(
      after.subarray(44).equals(before.subarray(from, from + 10 * SOURCE_RATE * frameBytes)),
    ).toBe(true);
  });
});
