// Which audio input the recorder previews and records: a meeting set-up (an aggregate device that
// holds the BlackHole virtual driver) is preferred, the built-in microphone next, the system
// default last. Labels and device names are compared in lower case.
import type { PlatformMode } from "../../platform";

/** An audio input as the web view lists it. */
export interface InputDevice {
  deviceId: string;
  label: string;
}

/** A device as the host's device query reports it. */
export interface HostDevice {
  name: string;
  is_running: boolean;
}

export interface DeviceChoice {
  /** Empty for the system default. */
  deviceId: string;
  /** The input is a meeting aggregate. */
  meetingMode: boolean;
}

const SYSTEM_DEFAULT: DeviceChoice = { deviceId: "", meetingMode: false };

const lower = (text: string) => text.toLowerCase();
/** Contains "blackhole" without starting with it: an aggregate, not the bare driver. */
const isAggregate = (name: string) => name.includes("blackhole") && !name.startsWith("blackhole");
/** The built-in microphone's aggregate, not the headset's own. */
const isBuiltInAggregate = (label: string) =>
  isAggregate(label) && (label.includes("mac") || !label.includes("nothing"));

function firstWhere(
  inputs: InputDevice[],
  accept: (label: string) => boolean,
  meetingMode: boolean,
): DeviceChoice | null {
  const found = inputs.find((input) => accept(lower(input.label)));
  return found ? { deviceId: found.deviceId, meetingMode } : null;
}

/** The choice without the host's knowledge of which devices are in use. */
export function chooseAutomatically(inputs: InputDevice[], mode: PlatformMode): DeviceChoice {
  const headsetPresent = inputs.some((input) => lower(input.label).includes("nothing"));
  if (headsetPresent) {
    const meeting =
      (mode === "desktop"
        ? firstWhere(inputs, isBuiltInAggregate, true)
        : firstWhere(
            inputs,
            (label) => label.includes("nothing") && label.includes("blackhole"),
            true,
          )) ?? firstWhere(inputs, isAggregate, true);
    if (meeting) return meeting;
  }
  return firstWhere(inputs, (label) => label.includes("macbook"), false) ?? SYSTEM_DEFAULT;
}

/** The input that corresponds to a host device: its label contains the name or lies within it. */
function correspondingInput(inputs: InputDevice[], name: string): InputDevice | undefined {
  return inputs.find((input) => {
    const label = lower(input.label);
    return label.includes(name) || name.includes(label);
  });
}

/** The choice that follows the devices some program is using right now (a call running). */
export function chooseSmartly(
  hostDevices: HostDevice[],
  inputs: InputDevice[],
  mode: PlatformMode,
): DeviceChoice {
  const running = hostDevices.filter((device) => device.is_running).map((d) => lower(d.name));
  const aggregate = running.find(isAggregate);
  if (aggregate !== undefined) {
    const input = correspondingInput(inputs, aggregate);
    if (input) return { deviceId: input.deviceId, meetingMode: true };
  }
  const physical = running.find((name) => !name.includes("blackhole"));
  if (physical !== undefined) {
    const wireless = ["nothing", "airpods", "bluetooth"].some((word) => physical.includes(word));
    if (mode === "desktop" && wireless) {
      const builtIn = firstWhere(inputs, isBuiltInAggregate, true);
      if (builtIn) return builtIn;
    }
    const input = correspondingInput(inputs, physical);
    if (input) return { deviceId: input.deviceId, meetingMode: false };
  }
  return chooseAutomatically(inputs, mode);
}

/** Meeting mode of an input picked by hand. */
export function isMeetingInput(label: string): boolean {
  return isAggregate(lower(label));
}

/** The list's text for an input. */
export function inputDeviceLabel(input: InputDevice): string {
  return input.label || `Микрофон ${input.deviceId.slice(0, 8)}`;
}
