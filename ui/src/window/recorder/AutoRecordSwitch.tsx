// The switch "Авто-запись созвонов" of the desktop window, with the red "MIC" badge while it is on
// and some program uses the microphone.
import { Badge, Flex, FormControl, FormLabel, Switch } from "@chakra-ui/react";
import { useEffect } from "react";
import type { CallDetection } from "../../state/recorder/callDetection";
import { useStore } from "../../state/store";
import { useServices } from "../services";

export function AutoRecordSwitch({ detection }: { detection: CallDetection }) {
  const { transcriptionSession } = useServices();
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
