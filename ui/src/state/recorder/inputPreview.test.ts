// The recorder's input over scripted media devices: the stored choice, choices by hand, device
// changes with and without the host's device list, auto-record's choice and a headset's input
// taken away under the preview.
import { describe, expect, it, vi } from "vitest";
import type { InputDeviceInfo, PlatformMode } from "../../platform";
import { MemoryStorage } from "../../../test-support/memoryStorage";
import type { Toast } from "../notices";
import { createInputPreview, SELECTED_DEVICE_KEY } from "./inputPreview";

interface FakeTrack {
  label: string;
  readyState: "live" | "ended";
  stop(): void;
  end(): void;
  addEventListener(type: "ended", listener: () => void): void;
}

function fakeMedia(inputs: { deviceId: string; label: string }[]) {
  const opened: { deviceId: string | undefined; track: FakeTrack }[] = [];
  let changeListener: (() => void) | null = null;
  const media = {
    inputs,
    opened,
    async getUserMedia(constraints: MediaStreamConstraints) {
      const audio = constraints.audio as MediaTrackConstraints;
      const wanted = (audio.deviceId as ConstrainDOMStringParameters | undefined)?.ideal as
        string | undefined;
      const endListeners: (() => void)[] = [];
      const track: FakeTrack = {
        label: media.inputs.find((input) => input.deviceId === wanted)?.label ?? "Default",
        readyState: "live",
        stop: () => void (track.readyState = "ended"),
        end() {
          track.readyState = "ended";
          endListeners.forEach((listener) => listener());
        },
        addEventListener: (_type, listener) => void endListeners.push(listener),
      };
      opened.push({ deviceId: wanted, track });
      return {
        getTracks: () => [track],
        getAudioTracks: () => [track],
      } as unknown as MediaStream;
    },
    enumerateDevices: async () =>
      [
        ...media.inputs.map((input) => ({ ...input, kind: "audioinput" })),
        { deviceId: "out", label: "Speakers", kind: "audiooutput" },
      ] as MediaDeviceInfo[],
    addEventListener: (_type: string, listener: () => void) => void (changeListener = listener),
    removeEventListener: () => void (changeListener = null),
    change: () => changeListener?.(),
  };
  return media;
}

const audioContext = () =>
  ({
    createAnalyser: () => ({ fftSize: 0 }),
    createMediaStreamSource: () => ({ connect: () => {} }),
    close: async () => {},
  }) as unknown as AudioContext;

function setUp(
  inputs: { deviceId: string; label: string }[],
  options: {
    mode?: PlatformMode;
    stored?: string;
    hostDevices?: () => Promise<InputDeviceInfo[]>;
    recording?: () => boolean;
  } = {},
) {
  const media = fakeMedia(inputs);
  const storage = new MemoryStorage();
  if (options.stored) storage.setItem(SELECTED_DEVICE_KEY, options.stored);
  const toasts: string[] = [];
  const logged: string[] = [];
  const preview = createInputPreview({
    mode: options.mode ?? "browser",
    media: media as unknown as MediaDevices,
    createAudioContext: audioContext,
    storage,
    hostDevices: options.hostDevices ?? null,
    isRecording: options.recording ?? (() => false),
    notify: (toast: Toast) => toasts.push(`${toast.title}: ${toast.description}`),
    log: { log: () => {}, warn: () => {}, error: (message: string) => logged.push(message) },
  });
  /** The device id of the preview that runs now. */
  const previewed = () => media.opened.at(-1)?.deviceId;
  return { media, storage, preview, toasts, logged, previewed };
}

const MACBOOK = { deviceId: "mbp", label: "MacBook Pro Microphone" };
const HEADSET = { deviceId: "ear", label: "Nothing Ear (2)" };
const AGGREGATE = { deviceId: "agg", label: "MacMic+BlackHole" };
const USB = { deviceId: "usb", label: "USB Audio" };

describe("recorder input", () => {
  it("replaces a stored input that has gone by the automatic choice, stores and previews it", async () => {
    const { preview, storage, previewed } = setUp([USB, MACBOOK], { stored: "gone" });
    expect(preview.getState().selectedDeviceId).toBe("gone");
    await preview.listDevices();
    expect(preview.getState()).toMatchObject({ selectedDeviceId: "mbp", meetingMode: false });
    expect(preview.getState().devices.map((d) => d.deviceId)).toEqual(["usb", "mbp"]);
    expect(storage.getItem(SELECTED_DEVICE_KEY)).toBe("mbp");
    expect(previewed()).toBe("mbp");
    expect(preview.getState().analyser).not.toBeNull();
  });

  it("keeps an input chosen by hand until the system's devices change", async () => {
    const { preview, media, storage, previewed } = setUp([USB, MACBOOK, AGGREGATE]);
    await preview.listDevices();
    await preview.chooseByHand("agg");
    expect(preview.getState()).toMatchObject({ selectedDeviceId: "agg", meetingMode: true });
    await preview.listDevices();
    expect(preview.getState().selectedDeviceId).toBe("agg");

    await preview.chooseByHand("");
    expect(storage.getItem(SELECTED_DEVICE_KEY)).toBeNull();
    await preview.chooseByHand("usb");
    preview.open();
    media.change();
    await vi.waitFor(() => expect(preview.getState().selectedDeviceId).toBe("mbp"));
    expect(previewed()).toBe("mbp");
    preview.close();
    expect(media.opened.at(-1)!.track.readyState).toBe("ended");
  });

  it("in the desktop window follows the devices in use on a change, and falls back when the host cannot tell", async () => {
    let hostAnswer: () => Promise<InputDeviceInfo[]> = async () => [
      { id: 1, name: "USB Audio", is_running: true, channel_count: 1 },
    ];
    const { preview, media, logged } = setUp([MACBOOK, USB], {
      mode: "desktop",
      hostDevices: () => hostAnswer(),
    });
    preview.open();
    await vi.waitFor(() => expect(preview.getState().selectedDeviceId).toBe("mbp"));
    media.change();
    await vi.waitFor(() => expect(preview.getState().selectedDeviceId).toBe("usb"));

    hostAnswer = async () => {
      throw new Error("host gone");
    };
    media.change();
    await vi.waitFor(() => expect(preview.getState().selectedDeviceId).toBe("mbp"));
    expect(logged).toContain("CoreAudio query failed on device change, falling back:");
    preview.close();
  });

  it("auto-record chooses the input the call uses, unless a recording runs", async () => {
    let recording = false;
    const { preview, storage } = setUp([HEADSET, AGGREGATE, MACBOOK], {
      mode: "desktop",
      recording: () => recording,
    });
    await preview.listDevices();
    expect(preview.getState()).toMatchObject({ selectedDeviceId: "agg", meetingMode: true });

    const call: InputDeviceInfo[] = [
      { id: 3, name: "MacBook Pro Microphone", is_running: true, channel_count: 1 },
    ];
    recording = true;
    await preview.selectDeviceForAutoRecord(call);
    expect(preview.getState().selectedDeviceId).toBe("agg");
    recording = false;
    await preview.selectDeviceForAutoRecord(call);
    expect(preview.getState()).toMatchObject({ selectedDeviceId: "mbp", meetingMode: false });
    expect(storage.getItem(SELECTED_DEVICE_KEY)).toBe("mbp");
  });

  it("warns of the microphone conflict when a headset's input ends under the desktop preview", async () => {
    const { preview, media, toasts, logged } = setUp([HEADSET], { mode: "desktop" });
    await preview.chooseByHand("ear");
    media.opened.at(-1)!.track.end();
    expect(preview.getState().bluetoothWarning).toBe(true);
    expect(logged).toContain("Track ended unexpectedly - capture failure");
    expect(toasts).toEqual([
      "Конфликт микрофона: Bluetooth наушники заняты Google Meet. Используй MacMic+BlackHole и говори в ноутбук.",
    ]);
  });
});
