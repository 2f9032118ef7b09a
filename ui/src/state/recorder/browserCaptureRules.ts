// Rules of browser capture: which recording type is used, how several input channels are mixed
// down to one, and the name of the finished file.
import { recordingTimestamp } from "../../library";

/** Tried in this order; the first that the browser supports is used. */
export const RECORDING_TYPES = [
  "audio/webm;codecs=opus",
  "audio/webm",
  "audio/ogg;codecs=opus",
  "audio/mp4",
] as const;

export const NO_RECORDING_TYPE = "Браузер не поддерживает запись аудио";

export function chooseRecordingType(isTypeSupported: (type: string) => boolean): string {
  const type = RECORDING_TYPES.find(isTypeSupported);
  if (type === undefined) throw new Error(NO_RECORDING_TYPE);
  return type;
}

/** Each of n channels enters the one-channel mix at this gain, so that their sum stays below full scale. */
export function mixDownGain(channels: number): number {
  return 0.7 / channels;
}

/** The toast's description for a mix-down of n channels. */
export function mixDownDescription(channels: number): string {
  return `${channels} каналов → моно`;
}

/** The finished file's name: 16 kHz WAV when converted, else the recorded form. */
export function browserRecordingName(startTime: Date, converted: boolean): string {
  return `${recordingTimestamp(startTime)}${converted ? ".wav" : ".webm"}`;
}
