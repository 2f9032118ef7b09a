// The main window: owns the application state, decides what is shown, wires the panels.
import { Box, Flex } from "@chakra-ui/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { DataRootNotConfigured } from "../library";
import { acknowledgeNotice, chooseNotice, loadSpend } from "../services/spend";
import {
  getApiKey,
  getSpeechModel,
  pricePerSecond,
  setApiKey as storeApiKey,
  setSpeechModel as storeSpeechModel,
} from "../services/transcriptionSettings";
import { ApiKeyBanner } from "./ApiKeyBanner";
import { DataFolderDialog } from "./DataFolderDialog";
import { Footer } from "./Footer";
import { Header } from "./Header";
import { LibraryColumn } from "./LibraryColumn";
import { useNotify } from "./notify";
import { RecordingsColumn } from "./recordings/RecordingsColumn";
import { SettingsLine } from "./SettingsLine";
import { SpendNotice } from "./SpendNotice";
import type { WindowHost } from "./windowHost";
import { WorkColumn } from "./WorkColumn";

/** What the recorder panel lets the window do with it (call detection, tray item). */
export interface RecorderHandle {
  startRecording: () => Promise<void> | void;
  stopRecording: () => Promise<void> | void;
  isRecording: () => boolean;
  selectDeviceForAutoRecord: () => Promise<void> | void;
}

interface FileDuration {
  minutes: number;
  seconds: number;
}

/** Performance mark set when the window is first on screen (read by the start-up benchmark). */
export const WINDOW_SHOWN_MARK = "orvane-window-shown";

const LIBRARY_UNAVAILABLE = "Library services are not available";

/** Stands in for the folder operations when the host granted no file services. */
const foldersUnavailable = {
  pickDataRoot: () => Promise.reject(new Error(LIBRARY_UNAVAILABLE)),
  setDataRoot: () => Promise.reject(new Error(LIBRARY_UNAVAILABLE)),
};

function isNotConfigured(error: unknown): boolean {
  return (
    error instanceof DataRootNotConfigured ||
    (error as { name?: unknown } | null)?.name === "DataRootNotConfigured"
  );
}

export function App({ host }: { host: WindowHost }) {
  const notify = useNotify();
  const mode = host.mode;
  const desktop = mode === "desktop";

  const [dataRoot, setDataRoot] = useState<string | null>(null);
  const [dataRootLookedUp, setDataRootLookedUp] = useState(false);

  const [apiKey, setApiKey] = useState(() => getApiKey());
  const [keyInputShown, setKeyInputShown] = useState(false);
  const [keyInputText, setKeyInputText] = useState("");
  const [speechModel, setSpeechModel] = useState(() => getSpeechModel());

  const [creditsUsed, setCreditsUsed] = useState(0);
  const [shownNotifications, setShownNotifications] = useState<number[]>([]);
  const [currentNotification, setCurrentNotification] = useState<number | null>(null);

  const [fileDuration] = useState<FileDuration | null>(null);
  const [, setEstimatedCost] = useState<number | null>(null);
  const [recordingName, setRecordingName] = useState("");
  const [isRecording] = useState(false);
  const [, setInstructionsOpen] = useState(false);

  const recorder = useRef<RecorderHandle | null>(null);
  const libraryActive = desktop && dataRoot !== null;

  // Start-up: spend first, then the data folder (desktop mode only).
  useEffect(() => {
    performance.mark(WINDOW_SHOWN_MARK);
    const stored = loadSpend();
    setCreditsUsed(stored.spend);
    setShownNotifications(stored.acknowledged);

    let cancelled = false;
    void (async () => {
      if (desktop) {
        try {
          if (!host.library) throw new Error(LIBRARY_UNAVAILABLE);
          const root = await host.library.getDataRoot();
          if (!cancelled) setDataRoot(root);
        } catch (error) {
          if (!isNotConfigured(error)) console.error("Failed to read data root:", error);
        }
      }
      if (!cancelled) setDataRootLookedUp(true);
    })();
    return () => {
      cancelled = true;
    };
  }, [desktop, host]);

  // The spend notice follows the spend and the acknowledged thresholds.
  useEffect(() => {
    setCurrentNotification((current) => chooseNotice(creditsUsed, shownNotifications, current));
  }, [creditsUsed, shownNotifications]);

  // The tray shows whether a recording runs.
  useEffect(() => {
    host.recorder?.updateTrayIcon(isRecording).catch((error: unknown) => {
      console.warn("Tray icon update skipped:", error instanceof Error ? error.message : error);
    });
  }, [host, isRecording]);

  // The tray's recording item starts or stops the recorder.
  useEffect(
    () =>
      host.recorder?.onTrayToggleRecording(() => {
        const panel = recorder.current;
        if (!panel) return;
        void (panel.isRecording() ? panel.stopRecording() : panel.startRecording());
      }),
    [host],
  );

  const saveKey = useCallback(() => {
    const key = keyInputText.trim();
    if (!key) return;
    void storeApiKey(key);
    setApiKey(key);
    setKeyInputShown(false);
    notify({ title: "API ключ сохранён", status: "success", duration: 2000 });
  }, [keyInputText, notify]);

  const removeKey = useCallback(() => {
    void storeApiKey("");
    setApiKey("");
    notify({ title: "API ключ удалён", status: "info", duration: 2000 });
  }, [notify]);

  const chooseSpeechModel = useCallback(
    (id: string) => {
      setSpeechModel(id);
      storeSpeechModel(id);
      if (fileDuration) {
        const seconds = fileDuration.minutes * 60 + fileDuration.seconds;
        setEstimatedCost(seconds * pricePerSecond(id, true));
      }
    },
    [fileDuration],
  );

  const acknowledge = useCallback(() => {
    if (currentNotification === null) return;
    setShownNotifications(acknowledgeNotice(currentNotification, shownNotifications));
    setCurrentNotification(null);
  }, [currentNotification, shownNotifications]);

  const dataFolderChanged = useCallback((path: string) => {
    setDataRoot(path);
    window.location.reload();
  }, []);

  const folders = host.library ?? foldersUnavailable;

  return (
    <Box minH="100vh" bg="bg.base" py={{ base: 6, md: 10 }}>
      {desktop && (
        <DataFolderDialog
          isOpen={dataRootLookedUp && dataRoot === null}
          onPicked={setDataRoot}
          folders={folders}
          notify={notify}
        />
      )}
      <Flex direction="column" gap={6} w="90%" mx="auto">
        <Header
          mode={mode}
          creditsUsed={creditsUsed}
          onOpenInstructions={() => setInstructionsOpen(true)}
        />
        {apiKey ? (
          <SettingsLine
            apiKey={apiKey}
            onChangeKey={removeKey}
            dataFolder={
              libraryActive ? { path: dataRoot, folders, onChanged: dataFolderChanged } : null
            }
            speechModel={speechModel}
            onSpeechModelChange={chooseSpeechModel}
            notify={notify}
          />
        ) : (
          <ApiKeyBanner
            inputShown={keyInputShown}
            inputText={keyInputText}
            onShowInput={() => {
              setKeyInputText("");
              setKeyInputShown(true);
            }}
            onInputChange={setKeyInputText}
            onSave={saveKey}
            onCancel={() => setKeyInputShown(false)}
          />
        )}
        {currentNotification !== null && (
          <SpendNotice
            threshold={currentNotification}
            creditsUsed={creditsUsed}
            onAcknowledge={acknowledge}
          />
        )}
        <Flex
          className="fade-in"
          direction={{ base: "column-reverse", lg: "row" }}
          align={{ base: "stretch", lg: "flex-start" }}
          gap={6}
        >
          {desktop && (
            <Box w={{ base: "100%", lg: "66%" }} flexShrink={0}>
              <LibraryColumn>
                <RecordingsColumn library={host.library} active={libraryActive} notify={notify} />
              </LibraryColumn>
            </Box>
          )}
          <Box flex={1} minW={0}>
            <WorkColumn
              mode={mode}
              recording={isRecording}
              recordingName={recordingName}
              onRecordingNameChange={setRecordingName}
            />
          </Box>
        </Flex>
        <Footer />
      </Flex>
    </Box>
  );
}
