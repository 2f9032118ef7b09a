// The settings line's choice of the shared speaker list's folder: a folder that colleagues sync,
// whose speakers.json the window then reads and writes instead of the one it finds itself.
import { Button, Code, Flex, Text } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import type { Library } from "../library";
import { notifyFailure, type Notify } from "../state/notices";

type SharedFolderSettings = Pick<
  Library["settings"],
  "getSharedSpeakersFolder" | "setSharedSpeakersFolder" | "pickSharedSpeakersFolder"
>;

export function SharedSpeakersLine({
  settings,
  notify,
}: {
  settings: SharedFolderSettings;
  notify: Notify;
}) {
  const [folder, setFolder] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    settings
      .getSharedSpeakersFolder()
      .then(setFolder)
      .catch((error: unknown) =>
        console.error("Reading the shared speakers folder failed:", error),
      );
  }, [settings]);

  async function change(choose: () => Promise<string | null | undefined>) {
    setBusy(true);
    try {
      const chosen = await choose();
      if (chosen === undefined) return;
      await settings.setSharedSpeakersFolder(chosen);
      setFolder(chosen);
    } catch (error) {
      notifyFailure(notify, "Не удалось сменить папку", error);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Flex align="center" gap={2} wrap="wrap" data-testid="shared-speakers-line">
      <Text as="span">Общий список спикеров: </Text>
      {folder === null ? (
        <Text as="span">найден автоматически</Text>
      ) : (
        <Code fontSize="xs" bg="bg.surface" color="fg.secondary" wordBreak="break-all">
          {folder}
        </Code>
      )}
      <Button
        size="xs"
        variant="outline"
        isLoading={busy}
        onClick={() => void change(settings.pickSharedSpeakersFolder)}
      >
        {folder === null ? "Указать папку" : "Сменить"}
      </Button>
      {folder !== null && (
        <Button
          size="xs"
          variant="ghost"
          isDisabled={busy}
          onClick={() => void change(async () => null)}
        >
          Сбросить
        </Button>
      )}
    </Flex>
  );
}
