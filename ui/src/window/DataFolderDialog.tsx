import {
  Box,
  Button,
  Code,
  Link,
  Modal,
  ModalBody,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Text,
} from "@chakra-ui/react";
import { useState } from "react";
import type { DataFolderOperations } from "../state/dataFolder";
import { chooseDataFolder } from "../state/dataFolderChoice";
import { FolderIcon } from "./icons";
import { GOOGLE_DRIVE_DOWNLOAD_URL } from "./links";
import { notifyFailure, type Notify } from "../state/notices";

interface DataFolderDialogProps {
  isOpen: boolean;
  onPicked: (path: string) => void;
  folders: DataFolderOperations;
  notify: Notify;
}

/** Asks for the data folder; it cannot be dismissed, only answered. */
export function DataFolderDialog({ isOpen, onPicked, folders, notify }: DataFolderDialogProps) {
  const [busy, setBusy] = useState(false);
  const [nothingChosen, setNothingChosen] = useState(false);

  async function choose() {
    setBusy(true);
    setNothingChosen(false);
    try {
      const chosen = await chooseDataFolder(folders);
      if (chosen === null) setNothingChosen(true);
      else onPicked(chosen);
    } catch (error) {
      notifyFailure(notify, "Не удалось сохранить выбор", error);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Modal
      isOpen={isOpen}
      onClose={() => {}}
      closeOnOverlayClick={false}
      closeOnEsc={false}
      isCentered
      size="xl"
    >
      <ModalOverlay />
      <ModalContent data-testid="data-folder-dialog">
        <ModalHeader>Выберите папку для данных</ModalHeader>
        <ModalBody>
          <Text mb={4} color="fg.secondary">
            Orvane будет хранить здесь все записи, проекты и список спикеров.
          </Text>
          <Box
            fontSize="sm"
            color="fg.muted"
            bg="rgba(168, 85, 247, 0.08)"
            borderLeft="2px solid"
            borderColor="accent.500"
            borderRadius="6px"
            px={4}
            py={3}
          >
            <Text fontWeight={700} color="fg.primary" mb={2}>
              Чтобы данные синхронизировались с веб-версией:
            </Text>
            <Text mb={1}>
              1. Установи официальный{" "}
              <Link href={GOOGLE_DRIVE_DOWNLOAD_URL} isExternal color="accent.400">
                Google Drive для Mac
              </Link>{" "}
              и войди под своим аккаунтом.
            </Text>
            <Text mb={1}>
              2. В настройках Google Drive включи синхронизацию своей папки с записями (та же папка,
              что используется в веб-версии).
            </Text>
            <Text mb={2}>
              3. Здесь выбери эту локально синхронизированную папку, обычно:{" "}
              <Code fontSize="xs" bg="bg.surface" color="fg.secondary">
                ~/Library/CloudStorage/GoogleDrive-&lt;email&gt;/My Drive/Velquist/
              </Code>{" "}
              или внутри общего диска Kelmor.
            </Text>
            <Text fontSize="xs">
              Без Google Drive Sync можно выбрать любую локальную папку — записи будут только на
              этом компьютере, без синхронизации с вебом и коллегами.
            </Text>
          </Box>
          {nothingChosen && (
            <Text mt={4} color="status.warning" fontSize="sm">
              Папка не выбрана — без неё приложение не работает.
            </Text>
          )}
        </ModalBody>
        <ModalFooter>
          <Button
            colorScheme="purple"
            leftIcon={<FolderIcon />}
            isLoading={busy}
            onClick={() => void choose()}
          >
            Выбрать папку
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
