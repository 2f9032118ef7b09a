import { Flex, Link, Select, Text } from "@chakra-ui/react";
import { SPEECH_MODELS } from "../services/speechModels";
import type { DataFolderOperations } from "../state/dataFolder";
import { useStore } from "../state/store";
import { ApiKeyEntry } from "./ApiKeyEntry";
import { DataFolderLine } from "./DataFolderLine";
import type { Notify } from "../state/notices";
import { useServices } from "./services";

interface SettingsLineProps {
  dataFolder: {
    path: string;
    unavailable: boolean;
    folders: DataFolderOperations;
    onChanged: (path: string) => void;
  } | null;
  notify: Notify;
}

export function modelEntryText(label: string, pricePerHour: number): string {
  return `${label} — $${pricePerHour.toFixed(2)}/ч`;
}

export function SettingsLine(props: SettingsLineProps) {
  const { settings } = useServices();
  const apiKey = useStore(settings, (state) => state.apiKey);
  const speechModel = useStore(settings, (state) => state.speechModel);
  const changingKey = useStore(settings, (state) => state.changingKey);

  function saveKey(key: string) {
    void settings.setApiKey(key);
    props.notify({ title: "API ключ сохранён", status: "success", duration: 2000 });
  }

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
      {changingKey ? (
        <ApiKeyEntry onSave={saveKey} onCancel={settings.cancelKeyChange} />
      ) : (
        <Text>
          API ключ: ****{apiKey.slice(-4)}{" "}
          <Link as="button" color="accent.500" onClick={settings.beginKeyChange}>
            (сменить)
          </Link>
        </Text>
      )}
      {props.dataFolder && (
        <DataFolderLine
          currentPath={props.dataFolder.path}
          unavailable={props.dataFolder.unavailable}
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
          value={speechModel}
          onChange={(event) => settings.chooseSpeechModel(event.target.value)}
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
