import { describe, expect, it } from "vitest";
import {
  chooseAutomatically,
  chooseSmartly,
  inputDeviceLabel,
  isMeetingInput,
  type HostDevice,
  type InputDevice,
} from "./deviceChoice";

const input = (deviceId: string, label: string): InputDevice => ({ deviceId, label });

const MACBOOK = input("mac", "MacBook Pro Microphone");
const HEADSET = input("ear", "Nothing Ear (2)");
const MAC_AGGREGATE = input("macbh", "MacMic+BlackHole");
const HEADSET_AGGREGATE = input("earbh", "Nothing+BlackHole");
const BARE_DRIVER = input("bh", "BlackHole 2ch");
const USB = input("usb", "USB Audio Device");

describe("automatic device choice", () => {
  it.each([
    ["the built-in microphone alone", [USB, MACBOOK], "desktop", "mac", false],
    ["nothing of note", [USB, BARE_DRIVER], "desktop", "", false],
    ["no inputs", [], "browser", "", false],
    [
      "a headset with the built-in aggregate",
      [MACBOOK, HEADSET, MAC_AGGREGATE],
      "desktop",
      "macbh",
      true,
    ],
    // The headset's own aggregate is passed over in the desktop window, wanted in a browser.
    [
      "both aggregates, desktop",
      [HEADSET_AGGREGATE, HEADSET, MAC_AGGREGATE],
      "desktop",
      "macbh",
      true,
    ],
    [
      "both aggregates, browser",
      [MAC_AGGREGATE, HEADSET, HEADSET_AGGREGATE],
      "browser",
      "earbh",
      true,
    ],
    [
      "a headset and only its own aggregate, desktop",
      [HEADSET, HEADSET_AGGREGATE, MACBOOK],
      "desktop",
      "earbh",
      true,
    ],
    ["a headset without an aggregate", [HEADSET, BARE_DRIVER, MACBOOK], "desktop", "mac", false],
    ["an aggregate without a headset", [MAC_AGGREGATE, MACBOOK], "desktop", "mac", false],
  ] as const)("%s", (_, inputs, mode, deviceId, meetingMode) => {
    expect(chooseAutomatically([...inputs], mode)).toEqual({ deviceId, meetingMode });
  });
});

describe("smart device choice with the host's devices in use", () => {
  const inputs = [MACBOOK, HEADSET, MAC_AGGREGATE, USB, BARE_DRIVER];
  const host = (...running: string[]): HostDevice[] => [
    { name: "MacBook Pro Microphone", is_running: false },
    ...running.map((name) => ({ name, is_running: true })),
  ];
  it.each([
    ["none running: the automatic rule", host(), "desktop", "macbh", true],
    [
      "an aggregate in use by a call",
      host("USB Audio Device", "MacMic+BlackHole"),
      "desktop",
      "macbh",
      true,
    ],
    ["a physical device in use", host("USB Audio"), "desktop", "usb", false],
    [
      "the bare driver and a physical device",
      host("BlackHole 2ch", "USB Audio Device"),
      "desktop",
      "usb",
      false,
    ],
    ["a wireless headset in use, desktop", host("Nothing Ear (2)"), "desktop", "macbh", true],
    ["a wireless headset in use, browser", host("Nothing Ear (2)"), "browser", "ear", false],
    ["a running device without an input", host("Studio Display"), "desktop", "macbh", true],
  ] as const)("%s", (_, hostDevices, mode, deviceId, meetingMode) => {
    expect(chooseSmartly(hostDevices, inputs, mode)).toEqual({ deviceId, meetingMode });
  });
});

describe("inputs picked by hand and shown in the list", () => {
  it.each([
    ["MacMic+BlackHole", true],
    ["BlackHole 2ch", false],
    ["MacBook Pro Microphone", false],
  ])("%s is a meeting input: %s", (label, meeting) => {
    expect(isMeetingInput(label)).toBe(meeting);
  });

  it("names an input without a label by its id", () => {
    expect(inputDeviceLabel(input("0123456789abcdef", ""))).toBe("Микрофон 01234567");
    expect(inputDeviceLabel(MACBOOK)).toBe("MacBook Pro Microphone");
  });
});
