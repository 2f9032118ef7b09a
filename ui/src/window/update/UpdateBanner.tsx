// The update banner at the very top of the window: the newer version, its notes, and either the
// installation with its progress or, where this installation cannot update itself, the download.
import { DownloadIcon } from "@chakra-ui/icons";
import {
  Alert,
  AlertDescription,
  AlertIcon,
  AlertTitle,
  Box,
  Button,
  CloseButton,
  Flex,
  Progress,
  Text,
} from "@chakra-ui/react";
import type { InstallationKind } from "../../platform";
import { useStore } from "../../state/store";
import type { UpdateStore } from "../../state/update";

const CANNOT_UPDATE_HERE: Record<Exclude<InstallationKind, "user">, string> = {
  system:
    "Эта установка обновляется менеджером пакетов системы. Скачайте новую версию или обновите пакет.",
  none: "Эта копия Orvane не может обновиться сама. Скачайте новую версию.",
};

export function UpdateBanner({ store }: { store: UpdateStore }) {
  const update = useStore(store, (state) => state.update);
  const hidden = useStore(store, (state) => state.hidden);
  const installing = useStore(store, (state) => state.installing);
  const progress = useStore(store, (state) => state.progress);
  if (update === null || hidden) return null;
  const inPlace = update.installation === "user";
  return (
    <Alert
      status="info"
      borderRadius="md"
      alignItems="flex-start"
      position="relative"
      data-testid="update-banner"
    >
      <AlertIcon />
      <Box flex={1} pr={8}>
        <AlertTitle>Доступна версия {update.version}</AlertTitle>
        {update.body && (
          <AlertDescription display="block" fontSize="sm" whiteSpace="pre-wrap">
            {update.body}
          </AlertDescription>
        )}
        {update.installation !== "user" && (
          <Text fontSize="sm" mt={1} data-testid="update-elsewhere">
            {CANNOT_UPDATE_HERE[update.installation]}
          </Text>
        )}
        {installing && progress && (
          <Box mt={2}>
            <Text fontSize="sm" data-testid="update-progress">
              {progress.phase === "installing"
                ? "Устанавливается…"
                : `Загрузка: ${progress.percent}%`}
            </Text>
            <Progress
              mt={1}
              size="xs"
              colorScheme="purple"
              borderRadius="full"
              value={progress.percent}
              isIndeterminate={progress.phase === "installing"}
            />
          </Box>
        )}
        <Flex gap={2} mt={3}>
          {inPlace ? (
            <Button
              size="sm"
              colorScheme="purple"
              onClick={() => void store.install()}
              isDisabled={installing}
            >
              Обновить сейчас
            </Button>
          ) : (
            <Button
              size="sm"
              colorScheme="purple"
              leftIcon={<DownloadIcon />}
              onClick={() => void store.openDownload()}
            >
              Скачать
            </Button>
          )}
          <Button size="sm" variant="ghost" onClick={store.dismiss} isDisabled={installing}>
            Позже
          </Button>
        </Flex>
      </Box>
      <CloseButton
        position="absolute"
        top={2}
        right={2}
        size="sm"
        aria-label="Закрыть"
        onClick={store.dismiss}
        isDisabled={installing}
      />
    </Alert>
  );
}
