// The recorder panel over the window's recorder: its input preview runs while the panel is shown.
import { useEffect } from "react";
import { useStore } from "../../state/store";
import { useServices } from "../services";
import { AudioRecorder } from "./AudioRecorder";

export function RecorderSlot() {
  const { platform, recorder, transcriptionSession } = useServices();
  const { capture, preview } = recorder;
  const transcribing = useStore(transcriptionSession.store, (state) => state.transcribing);

  useEffect(() => {
    preview?.open();
    return () => {
      preview?.close();
      if (platform.mode === "browser") void capture.stop();
    };
  }, [capture, preview, platform]);

  return (
    <AudioRecorder
      capture={capture}
      preview={preview}
      mode={platform.mode}
      disabled={transcribing}
    />
  );
}
