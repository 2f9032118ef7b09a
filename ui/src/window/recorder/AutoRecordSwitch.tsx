// The switch "Авто-запись созвонов" of the desktop window, with the red "MIC" badge while it is on
// and some program uses the microphone.
import { Badge, Flex, FormControl, FormLabel, Switch } from "@chakra-ui/react";
import { useEffect, useMemo, useRef } from "react";
import type { HostServices } from "../../platform";
import { useStore } from "../../state/store";
import { useNotify } from "../notify";
import type { Notify } from "../../state/notices";
import { useServices } from "../services";
import { createCallDetection } from "../../state/recorder/callDetection";
import { createCallMonitor } from "../../state/recorder/callMonitor";

export function AutoRecordSwitch({ host }: { host: HostServices }) {
  const { session, transcriptionSession } = useServices();
  const notify = useNotify();
  const latestNotify = useRef(notify);
  latestNotify.current = notify;

  const detection = useMemo(() => {
    const notify: Notify = (toast) => latestNotify.current(toast);
    return createCallDetection({
      host: host.recorder,
      monitor: createCallMonitor(host.recorder),
      recorder: session.recorder,
      notify,
      log: console,
    });
  }, [host, session]);
  // Switched off when the window goes.
  useEffect(() => () => detection.setEnabled(false), [detection]);

  const enabled = useStore(detection, (state) => state.enabled);
  const inUse = useStore(detection, (state) => state.microphoneInUse);
  const transcribing = useStore(transcriptionSession.store, (state) => state.transcribing);

  return (
    <FormControl display="flex" alignItems="center" w="auto" isDisabled={transcribing}>
      <Switch
        id="auto-record-calls"
        size="sm"
        colorScheme={inUse ? "red" : "purple"}
        isChecked={enabled}
        onChange={(event) => detection.setEnabled(event.target.checked)}
      />
      <Flex as={FormLabel} htmlFor="auto-record-calls" align="center" gap={1} mb={0} ml={2}>
        <Flex as="span" fontSize="xs" color="fg.secondary">
          Авто-запись созвонов
        </Flex>
        {enabled && inUse && (
          <Badge variant="solid" colorScheme="red" fontSize="9px" data-testid="mic-badge">
            MIC
          </Badge>
        )}
      </Flex>
    </FormControl>
  );
}
