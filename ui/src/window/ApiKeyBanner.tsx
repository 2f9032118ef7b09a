import { Button, Flex, Input, Link, Text } from "@chakra-ui/react";
import { API_KEYS_PAGE_URL, TRANSCRIPTION_SERVICE_DOMAIN } from "./links";
import { WarningBox } from "./WarningBox";

interface ApiKeyBannerProps {
  inputShown: boolean;
  inputText: string;
  onShowInput: () => void;
  onInputChange: (text: string) => void;
  onSave: () => void;
  onCancel: () => void;
}

export function ApiKeyBanner(props: ApiKeyBannerProps) {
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
        <Link as="button" color="accent.500" textDecoration="underline" onClick={props.onShowInput}>
          Ввести ключ
        </Link>
      </Text>
      {props.inputShown && (
        <Flex mt={3} gap={2} wrap="wrap">
          <Input
            type="password"
            size="sm"
            flex="1"
            minW="200px"
            placeholder="Вставьте API ключ AssemblyAI"
            value={props.inputText}
            autoFocus
            onChange={(event) => props.onInputChange(event.target.value)}
            onKeyDown={(event) => event.key === "Enter" && props.onSave()}
          />
          <Button size="sm" colorScheme="purple" onClick={props.onSave}>
            Сохранить
          </Button>
          <Button size="sm" variant="ghost" onClick={props.onCancel}>
            Отмена
          </Button>
        </Flex>
      )}
    </WarningBox>
  );
}
