import {
  Box,
  Button,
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
import { notifyFailure, type Notify } from "../state/notices";
import { RichLine } from "./RichLine";
import { useSystemTexts } from "./systemTexts";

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
  const hint = useSystemTexts().dataFolderHint;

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
            {hint.steps.map((step, index) => (
              <Text key={index} mb={index === hint.steps.length - 1 ? 2 : 1}>
                <RichLine parts={step} />
              </Text>
            ))}
            <Text fontSize="xs">{hint.smallPrint}</Text>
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
