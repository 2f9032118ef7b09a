// The host's native recording commands, its audio device queries and the tray, with the events
// that come with them. The capture helper runs beside the host; each of its event lines reaches
// the page as one `native-recording-event`.
import { listen } from "./bridge";
import { hostCall } from "./hostCall";
import type { InputDeviceInfo, NativeRecordingEvent, RecorderService } from "./types";

export const NATIVE_RECORDING_EVENT = "native-recording-event";
export const TRAY_TOGGLE_RECORDING_EVENT = "tray-toggle-recording";

export const recorder: RecorderService = {
  async startNativeRecording(folder) {
    await hostCall("start_native_recording", { folder });
  },
  async stopNativeRecording() {
    await hostCall("stop_native_recording");
  },
  isMicrophoneInUse: () => hostCall<boolean>("is_microphone_in_use"),
  getInputDeviceName: () => hostCall<string>("get_input_device_name"),
  getAllInputDevices: () => hostCall<InputDeviceInfo[]>("get_all_input_devices"),
  async updateTrayIcon(isRecording) {
    await hostCall("update_tray_icon", { isRecording });
  },
  onRecordingEvent: (handler) => listen<NativeRecordingEvent>(NATIVE_RECORDING_EVENT, handler),
  onTrayToggleRecording: (handler) => listen(TRAY_TOGGLE_RECORDING_EVENT, () => handler()),
};
