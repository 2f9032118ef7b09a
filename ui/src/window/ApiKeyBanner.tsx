import { Button, Flex, Input, Link, Text } from "@chakra-ui/react";
import { useState } from "react";
import { API_KEYS_PAGE_URL, TRANSCRIPTION_SERVICE_DOMAIN } from "./links";
import type { Notify } from "../state/notices";
import { useServices } from "./services";
import { WarningBox } from "./WarningBox";

/** Asks for the API key while none is stored. */
export function ApiKeyBanner({ notify }: { notify: Notify }) {
  const { settings } = useServices();
  const [inputShown, setInputShown] = useState(false);
  const [inputText, setInputText] = useState("");

  function save() {
    const key = inputText.trim();
    if (!key) return;
    void settings.setApiKey(key);
    setInputShown(false);
    notify({ title: "API ключ сохранён", status: "success", duration: 2000 });
  }

  return (
    <WarningBox testId="api-key-banner">
      <Text fontSize="sm">
        <Text as="b" color="status.warning">
          Требуется API ключ AssemblyAI.
        </Text>{" "}
        Зарегистрируйтесь на{" "}
        <Link href={API_KEYS_PAGE_URL} isExternal color="accent.500" textDecoration="underline">
          {TRANSCRIPTION_SERVICE_DOMAIN}
        </Link>
        , скопируйте ключ и вставьте сюда:{" "}
        <Link
          as="button"
          color="accent.500"
          textDecoration="underline"
          onClick={() => {
            setInputText("");
            setInputShown(true);
          }}
        >
          Ввести ключ
        </Link>
      </Text>
      {inputShown && (
        <Flex mt={3} gap={2} wrap="wrap">
          <Input
            type="password"
            size="sm"
            flex="1"
            minW="200px"
            placeholder="Вставьте API ключ AssemblyAI"
            value={inputText}
            autoFocus
            onChange={(event) => setInputText(event.target.value)}
            onKeyDown={(event) => event.key === "Enter" && save()}
          />
          <Button size="sm" colorScheme="purple" onClick={save}>
            Сохранить
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setInputShown(false)}>
            Отмена
          </Button>
        </Flex>
      )}
    </WarningBox>
  );
}
