// The live panel of the window, built over the window's services: the streaming service's
// address and the user's key from the settings, the finished session handed to the transcription
// session (which stores it with its transcript where there is a library).
import { useEffect, useMemo, useRef } from "react";
import { toMono16kWav } from "../../audio/audioConversion";
import { createLiveAudioGraph, openLiveMicrophone } from "../../state/live/liveAudioGraph";
import { openLiveSession } from "../../services/liveSession";
import { useStore } from "../../state/store";
import { useNotify } from "../notify";
import type { Notify } from "../../state/notices";
import { useServices } from "../services";
import { LivePanel } from "./LivePanel";
import { createLivePanel } from "../../state/live/livePanel";
import { startParallelRecorder } from "../../state/live/parallelRecorder";

export function LiveSlot() {
  const { settings, session, transcriptionSession } = useServices();
  const notify = useNotify();
  // Read at the moment of use: the panel is built once and outlives a new callback.
  const latestNotify = useRef(notify);
  latestNotify.current = notify;

  const panel = useMemo(
    () =>
      createLivePanel({
        hasApiKey: () => settings.getState().apiKey !== "",
        openMicrophone: openLiveMicrophone,
        startRecorder: startParallelRecorder,
        createAudioGraph: createLiveAudioGraph,
        openSession: (callbacks) =>
          openLiveSession(callbacks, {
            apiKey: settings.getState().apiKey,
            streamingUrl: settings.getState().addresses.transcriptionStreamingUrl,
          }),
        toWav: toMono16kWav,
        onComplete: (ended) => void transcriptionSession.takeLiveSession(ended),
        notify: ((toast) => latestNotify.current(toast)) satisfies Notify,
        now: () => new Date(),
        log: console,
      }),
    [settings, transcriptionSession],
  );
  useEffect(() => () => panel.dispose(), [panel]);

  const transcribing = useStore(transcriptionSession.store, (state) => state.transcribing);
  const recording = useStore(session, (state) => state.isRecording);
  return <LivePanel panel={panel} disabled={transcribing || recording} />;
}
