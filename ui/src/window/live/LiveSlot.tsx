// The live panel of the window over the window's live store; a session still running when the
// panel goes is ended.
import { useEffect } from "react";
import { useStore } from "../../state/store";
import { useServices } from "../services";
import { LivePanel } from "./LivePanel";

export function LiveSlot() {
  const { live, session, transcriptionSession } = useServices();
  useEffect(() => () => live.dispose(), [live]);

  const transcribing = useStore(transcriptionSession.store, (state) => state.transcribing);
  const recording = useStore(session, (state) => state.isRecording);
  return <LivePanel panel={live} disabled={transcribing || recording} />;
}
