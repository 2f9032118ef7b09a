import { Box, Link, Text } from "@chakra-ui/react";
import { useState } from "react";
import { ApiKeyEntry } from "./ApiKeyEntry";
import { API_KEYS_PAGE_URL, TRANSCRIPTION_SERVICE_DOMAIN } from "./links";
import type { Notify } from "../state/notices";
import { useServices } from "./services";
import { WarningBox } from "./WarningBox";

/** Asks for the API key while none is stored. */
export function ApiKeyBanner({ notify }: { notify: Notify }) {
  const { settings } = useServices();
  const [inputShown, setInputShown] = useState(false);

  function save(key: string) {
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
          onClick={() => setInputShown(true)}
        >
          Ввести ключ
        </Link>
      </Text>
      {inputShown && (
        <Box mt={3}>
          <ApiKeyEntry onSave={save} onCancel={() => setInputShown(false)} />
        </Box>
      )}
    </WarningBox>
  );
}
