import { Flex, Link, Select, Text } from "@chakra-ui/react";
import type { DataFolderOperations } from "./dataFolderChoice";
import { SPEECH_MODELS } from "../services/speechModels";
import { DataFolderLine } from "./DataFolderLine";
import type { Notify } from "./notify";

interface SettingsLineProps {
  apiKey: string;
  onChangeKey: () => void;
  dataFolder: {
    path: string;
    folders: DataFolderOperations;
    onChanged: (path: string) => void;
  } | null;
  speechModel: string;
  onSpeechModelChange: (id: string) => void;
  notify: Notify;
}

export function modelEntryText(label: string, pricePerHour: number): string {
  return `${label} — $${pricePerHour.toFixed(2)}/ч`;
}

export function SettingsLine(props: SettingsLineProps) {
  return (
    <Flex
      className="fade-in"
      data-testid="settings-line"
      wrap="wrap"
      align="center"
      columnGap={6}
      rowGap={2}
      fontSize="sm"
      color="fg.muted"
    >
      <Text>
        API ключ: ****{props.apiKey.slice(-4)}{" "}
        <Link as="button" color="accent.500" onClick={props.onChangeKey}>
          (сменить)
        </Link>
      </Text>
      {props.dataFolder && (
        <DataFolderLine
          currentPath={props.dataFolder.path}
          folders={props.dataFolder.folders}
          onChanged={props.dataFolder.onChanged}
          notify={props.notify}
        />
      )}
      <Flex align="center" gap={2}>
        <Text as="label" htmlFor="speech-model">
          Модель:
        </Text>
        <Select
          id="speech-model"
          size="xs"
          w="auto"
          value={props.speechModel}
          onChange={(event) => props.onSpeechModelChange(event.target.value)}
        >
          {SPEECH_MODELS.map((model) => (
            <option key={model.id} value={model.id}>
              {modelEntryText(model.label, model.pricePerHour)}
            </option>
          ))}
        </Select>
      </Flex>
    </Flex>
  );
}
