import { describe, expect, it, vi } from "vitest";
import type { RecorderService } from "../platform";
import { createSessionStore } from "./session";

/** A recorder whose tray item the test picks; tray looks are recorded. */
function scriptedRecorder() {
  const trayLooks: boolean[] = [];
  let trayItem: (() => void) | null = null;
  const recorder = {
    updateTrayIcon: async (isRecording: boolean) => void trayLooks.push(isRecording),
    onTrayToggleRecording(handler: () => void) {
      trayItem = handler;
      return () => (trayItem = null);
    },
  } as unknown as RecorderService;
  return { recorder, trayLooks, pickTrayItem: () => trayItem?.() };
}

describe("session store and the tray", () => {
  it("shows the idle look, and the tray's item starts or stops the attached recorder", async () => {
    const tray = scriptedRecorder();
    const session = createSessionStore(tray.recorder);
    const stop = session.connectTray();
    expect(tray.trayLooks).toEqual([false]);

    tray.pickTrayItem();
    let recording = false;
    const panel = {
      startRecording: vi.fn(() => void (recording = true)),
      stopRecording: vi.fn(() => void (recording = false)),
      isRecording: () => recording,
      selectDeviceForAutoRecord: vi.fn(),
    };
    session.attachRecorder(panel);
    tray.pickTrayItem();
    tray.pickTrayItem();
    expect([panel.startRecording.mock.calls.length, panel.stopRecording.mock.calls.length]).toEqual(
      [1, 1],
    );

    session.recordingStateChanged(true);
    session.recordingStateChanged(true);
    session.recordingStateChanged(false);
    expect(tray.trayLooks).toEqual([false, true, false]);

    stop();
    tray.pickTrayItem();
    expect(panel.startRecording).toHaveBeenCalledTimes(1);
  });
});
