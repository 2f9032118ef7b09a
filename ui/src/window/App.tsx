// The main window: lays out the panels over the window's stores.
import { Box, Flex, Skeleton } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { useStore } from "../state/store";
import { ApiKeyBanner } from "./ApiKeyBanner";
import { Footer } from "./Footer";
import { Header } from "./Header";
import { lazyPanel, LoadWhenOpened } from "./lazyPanel";
import { LibraryColumn } from "./LibraryColumn";
import { LiveSlot } from "./live/LiveSlot";
import { useNotify } from "./notify";
import { AutoRecordSwitch } from "./recorder/AutoRecordSwitch";
import { RecorderSlot } from "./recorder/RecorderSlot";
import { RecordingsColumn } from "./recordings/RecordingsColumn";
import { useServices } from "./services";
import { SettingsLine } from "./SettingsLine";
import { SpendNotice } from "./SpendNotice";
import {
  CurrentFileSlot,
  ResultSlot,
  TranscribeSlot,
  UploadCell,
} from "./transcription/TranscriptionSlots";
import { UpdateBanner } from "./update/UpdateBanner";
import { WorkColumn } from "./WorkColumn";

const DataFolderDialog = lazyPanel(() => import("./DataFolderDialog"), "DataFolderDialog");
const InstructionsDialog = lazyPanel(() => import("./InstructionsDialog"), "InstructionsDialog");

/** Performance mark set when the window is first on screen (read by the start-up benchmark). */
export const WINDOW_SHOWN_MARK = "orvane-window-shown";

export function App() {
  const notify = useNotify();
  const {
    platform,
    library,
    settings,
    spend,
    dataFolder,
    session,
    transcriptionSession,
    speakerNaming,
    update,
    callDetection,
    recordings,
  } = useServices();
  const [instructionsOpen, setInstructionsOpen] = useState(false);
  const desktop = platform.mode === "desktop";
  const apiKey = useStore(settings, (state) => state.apiKey);
  const apiKeyLoaded = useStore(settings, (state) => state.apiKeyLoaded);
  const credits = useStore(spend, (state) => state.spend);
  const notice = useStore(spend, (state) => state.notice);
  const dataRoot = useStore(dataFolder, (state) => state.dataRoot);
  const dataRootLookedUp = useStore(dataFolder, (state) => state.lookedUp);
  const dataRootUnavailable = useStore(dataFolder, (state) => state.unavailable);
  const recordingName = useStore(session, (state) => state.recordingName);
  const isRecording = useStore(session, (state) => state.isRecording);
  const libraryActive = desktop && dataRoot !== null;

  useEffect(() => {
    performance.mark(WINDOW_SHOWN_MARK);
    void dataFolder.lookUp();
  }, [dataFolder]);

  useEffect(() => session.connectTray(), [session]);

  // The update check waits for the data folder: the banner belongs to the library's window.
  useEffect(() => {
    if (libraryActive) void update.check();
  }, [libraryActive, update]);

  return (
    <Box minH="100vh" bg="bg.base" py={{ base: 6, md: 10 }}>
      {desktop && (
        <LoadWhenOpened isOpen={dataRootLookedUp && dataRoot === null}>
          <DataFolderDialog
            isOpen={dataRootLookedUp && dataRoot === null}
            onPicked={dataFolder.picked}
            folders={dataFolder.folders}
            notify={notify}
          />
        </LoadWhenOpened>
      )}
      {desktop && (
        <LoadWhenOpened isOpen={instructionsOpen}>
          <InstructionsDialog
            isOpen={instructionsOpen}
            onClose={() => setInstructionsOpen(false)}
          />
        </LoadWhenOpened>
      )}
      <Flex direction="column" gap={6} w="90%" mx="auto">
        {libraryActive && <UpdateBanner store={update} />}
        <Header
          mode={platform.mode}
          creditsUsed={credits}
          onOpenInstructions={() => setInstructionsOpen(true)}
        />
        {!apiKeyLoaded ? (
          <Skeleton data-testid="settings-pending" h={6} borderRadius="md" />
        ) : apiKey ? (
          <SettingsLine
            dataFolder={
              libraryActive
                ? {
                    path: dataRoot,
                    unavailable: dataRootUnavailable,
                    folders: dataFolder.folders,
                    onChanged: dataFolder.changed,
                  }
                : null
            }
            notify={notify}
          />
        ) : (
          <ApiKeyBanner notify={notify} />
        )}
        {notice !== null && (
          <SpendNotice threshold={notice} creditsUsed={credits} onAcknowledge={spend.acknowledge} />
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
                <RecordingsColumn
                  library={library}
                  active={libraryActive}
                  notify={notify}
                  recordings={recordings}
                  speakerNaming={speakerNaming}
                />
              </LibraryColumn>
            </Box>
          )}
          <Box flex={1} minW={0}>
            <WorkColumn
              mode={platform.mode}
              recording={isRecording}
              recordingName={recordingName}
              onRecordingNameChange={session.setRecordingName}
              slots={{
                uploadZone: <UploadCell session={transcriptionSession} />,
                currentFile: (
                  <CurrentFileSlot session={transcriptionSession} libraryActive={libraryActive} />
                ),
                transcribeAction: <TranscribeSlot session={transcriptionSession} />,
                recorder: <RecorderSlot />,
                livePanel: <LiveSlot />,
                autoRecordSwitch: callDetection && <AutoRecordSwitch detection={callDetection} />,
              }}
            />
            <ResultSlot session={transcriptionSession} libraryActive={libraryActive} />
          </Box>
        </Flex>
        <Footer version={platform.host?.version} />
      </Flex>
    </Box>
  );
}
