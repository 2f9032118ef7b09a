import { Button, Code, Flex, Text } from "@chakra-ui/react";
import { useState } from "react";
import type { DataFolderOperations } from "../state/dataFolder";
import { changeDataFolder } from "../state/dataFolderChoice";
import { notifyFailure, type Notify } from "../state/notices";

interface DataFolderLineProps {
  currentPath: string;
  /** The folder is not there: the line says so and offers to choose another. */
  unavailable: boolean;
  onChanged: (path: string) => void;
  folders: DataFolderOperations;
  notify: Notify;
}

export function DataFolderLine({
  currentPath,
  unavailable,
  onChanged,
  folders,
  notify,
}: DataFolderLineProps) {
  const [busy, setBusy] = useState(false);

  async function change() {
    setBusy(true);
    try {
      const chosen = await changeDataFolder(folders, currentPath);
      if (chosen === null) return;
      onChanged(chosen);
      notify({ title: "Папка данных изменена", status: "success", duration: 2500 });
    } catch (error) {
      notifyFailure(notify, "Не удалось сменить папку", error);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Flex align="center" gap={2} wrap="wrap" data-testid="data-folder-line">
      <Text as="span" color={unavailable ? "status.error" : undefined}>
        {unavailable ? "Папка данных недоступна: " : "Папка данных: "}
      </Text>
      <Code
        fontSize="xs"
        bg="bg.surface"
        color={unavailable ? "status.error" : "fg.secondary"}
        wordBreak="break-all"
      >
        {currentPath}
      </Code>
      <Button size="xs" variant="outline" isLoading={busy} onClick={() => void change()}>
        Сменить
      </Button>
    </Flex>
  );
}
