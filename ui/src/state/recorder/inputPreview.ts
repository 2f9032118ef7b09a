// The recorder's input: the audio inputs the page can open, the one chosen (automatically, by
// hand, or for a call), stored in `selected_audio_device`, and its live preview (a stream with an
// analyser that the oscilloscope reads).
import type { InputDeviceInfo, PlatformMode } from "../../platform";
import type { SettingsStorage } from "../../services/settingsStorage";
import { createStore, type Store } from "../store";
import type { Notify } from "../notices";
import {
  chooseAutomatically,
  chooseSmartly,
  isMeetingInput,
  type DeviceChoice,
  type InputDevice,
} from "./deviceChoice";

export const SELECTED_DEVICE_KEY = "selected_audio_device";
/** Frame size of the preview's analyser: 1024 time-domain values per frame. */
export const ANALYSER_FRAME = 2048;

export type MediaDevicesLike = Pick<
  MediaDevices,
  "getUserMedia" | "enumerateDevices" | "addEventListener" | "removeEventListener"
>;

export interface InputPreviewServices {
  mode: PlatformMode;
  media: MediaDevicesLike;
  createAudioContext(): AudioContext;
  storage: SettingsStorage | undefined;
  /** The host's devices with whether some program uses them (desktop window); null otherwise. */
  hostDevices: (() => Promise<InputDeviceInfo[]>) | null;
  /** A recording runs: the input stays as it is. */
  isRecording(): boolean;
  notify: Notify;
  log: Pick<Console, "log" | "warn" | "error">;
}

export interface InputPreviewState {
  devices: InputDevice[];
  /** Empty for the system default. */
  selectedDeviceId: string;
  meetingMode: boolean;
  /** A Bluetooth headset's input ended under the preview (taken by a call application). */
  bluetoothWarning: boolean;
  /** The preview's analyser, while a preview runs. */
  analyser: AnalyserNode | null;
}

export interface InputPreview extends Store<InputPreviewState> {
  /** Lists the inputs, chooses one and previews it, and follows the system's device changes. */
  open(): void;
  /** Stops following device changes and closes the preview. */
  close(): void;
  /** Lists the inputs again (the refresh button). */
  listDevices(): Promise<void>;
  chooseByHand(deviceId: string): Promise<void>;
  selectDeviceForAutoRecord(hostDevices: InputDeviceInfo[]): Promise<void>;
  /** The stream to record: the preview's while it is live, else the selected input opened anew. */
  streamForRecording(): Promise<MediaStream>;
}

const BLUETOOTH_CONFLICT = {
  title: "Конфликт микрофона",
  description:
    "Bluetooth наушники заняты Google Meet. Используй MacMic+BlackHole и говори в ноутбук.",
  status: "warning",
  duration: 8000,
} as const;

export function createInputPreview(services: InputPreviewServices): InputPreview {
  const { media, log, storage } = services;
  const store = createStore<InputPreviewState>({
    devices: [],
    selectedDeviceId: storage?.getItem(SELECTED_DEVICE_KEY) ?? "",
    meetingMode: false,
    bluetoothWarning: false,
    analyser: null,
  });
  let chosenByHand = false;
  let stream: MediaStream | null = null;
  let context: AudioContext | null = null;
  /** Tells a preview apart from the ones started after it. */
  let generation = 0;

  function openInput(deviceId: string): Promise<MediaStream> {
    return media.getUserMedia({
      audio: {
        echoCancellation: false,
        noiseSuppression: false,
        autoGainControl: false,
        ...(deviceId ? { deviceId: { ideal: deviceId } } : {}),
      },
    });
  }

  function closePreview() {
    generation += 1;
    stream?.getTracks().forEach((track) => track.stop());
    stream = null;
    void context?.close().catch(() => {});
    context = null;
    if (store.getState().analyser !== null) store.setState({ analyser: null });
  }

  /** Makes `opened` the preview stream, with an analyser for the oscilloscope. */
  function attach(opened: MediaStream) {
    stream = opened;
    const track = opened.getAudioTracks()[0];
    if (track) {
      track.addEventListener("ended", () => {
        log.error("Track ended unexpectedly - capture failure");
        if (services.mode === "desktop" && track.label.toLowerCase().includes("nothing")) {
          store.setState({ bluetoothWarning: true });
          services.notify(BLUETOOTH_CONFLICT);
        }
      });
    }
    context = services.createAudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = ANALYSER_FRAME;
    context.createMediaStreamSource(opened).connect(analyser);
    store.setState({ bluetoothWarning: false, analyser });
  }

  async function preview(deviceId: string) {
    if (services.isRecording()) return;
    closePreview();
    const mine = generation;
    try {
      const opened = await openInput(deviceId);
      if (mine !== generation || services.isRecording()) {
        opened.getTracks().forEach((track) => track.stop());
        return;
      }
      attach(opened);
    } catch (error) {
      log.warn("Failed to start preview:", error);
    }
  }

  function select(choice: DeviceChoice) {
    if (choice.deviceId) storage?.setItem(SELECTED_DEVICE_KEY, choice.deviceId);
    else storage?.removeItem(SELECTED_DEVICE_KEY);
    store.setState({ selectedDeviceId: choice.deviceId, meetingMode: choice.meetingMode });
    return preview(choice.deviceId);
  }

  async function inputs(): Promise<InputDevice[]> {
    const all = await media.enumerateDevices();
    return all
      .filter((device) => device.kind === "audioinput")
      .map((device) => ({ deviceId: device.deviceId, label: device.label }));
  }

  async function listDevices() {
    try {
      // Labels are only given once the page may use the microphone.
      const granted = await openInput("");
      granted.getTracks().forEach((track) => track.stop());
    } catch {
      // Listed without labels.
    }
    try {
      const devices = await inputs();
      store.setState({ devices });
      const { selectedDeviceId } = store.getState();
      const listed = devices.some((device) => device.deviceId === selectedDeviceId);
      if (!chosenByHand || selectedDeviceId === "" || !listed) {
        await select(chooseAutomatically(devices, services.mode));
      } else if (stream === null) {
        await preview(selectedDeviceId);
      }
    } catch (error) {
      log.error("Failed to list audio inputs:", error);
    }
  }

  async function devicesChanged() {
    chosenByHand = false;
    if (services.mode !== "desktop" || services.hostDevices === null) return listDevices();
    let hostDevices: InputDeviceInfo[];
    try {
      hostDevices = await services.hostDevices();
    } catch (error) {
      log.error("CoreAudio query failed on device change, falling back:", error);
      return listDevices();
    }
    try {
      const devices = await inputs();
      store.setState({ devices });
      await select(chooseSmartly(hostDevices, devices, services.mode));
    } catch (error) {
      log.error("Failed to list audio inputs:", error);
    }
  }

  const onDeviceChange = () => void devicesChanged();

  async function chooseByHand(deviceId: string) {
    chosenByHand = true;
    const label = store.getState().devices.find((device) => device.deviceId === deviceId)?.label;
    await select({ deviceId, meetingMode: isMeetingInput(label ?? "") });
  }

  async function selectDeviceForAutoRecord(hostDevices: InputDeviceInfo[]) {
    if (services.isRecording()) return;
    try {
      const devices = await inputs();
      const choice = chooseSmartly(hostDevices, devices, services.mode);
      if (choice.deviceId !== store.getState().selectedDeviceId) {
        log.log("Switching the input for the call:", choice.deviceId || "system default");
        store.setState({ devices });
        await select(choice);
      } else {
        store.setState({ meetingMode: choice.meetingMode });
      }
    } catch (error) {
      log.error("selectDeviceForAutoRecord error:", error);
    }
  }

  async function streamForRecording(): Promise<MediaStream> {
    const live = stream?.getTracks().every((track) => track.readyState !== "ended");
    if (stream !== null && live) return stream;
    closePreview();
    const opened = await openInput(store.getState().selectedDeviceId);
    attach(opened);
    return opened;
  }

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    open() {
      media.addEventListener("devicechange", onDeviceChange);
      void listDevices();
    },
    close() {
      media.removeEventListener("devicechange", onDeviceChange);
      closePreview();
    },
    listDevices,
    chooseByHand,
    selectDeviceForAutoRecord,
    streamForRecording,
  };
}
