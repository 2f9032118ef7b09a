import {
  Button,
  Modal,
  ModalBody,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Text,
} from "@chakra-ui/react";

interface CutConfirmDialogProps {
  isOpen: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/** Asked before a cut that deletes the recording's transcript with its speakers' names. */
export function CutConfirmDialog({ isOpen, onConfirm, onCancel }: CutConfirmDialogProps) {
  return (
    <Modal isOpen={isOpen} onClose={onCancel} isCentered>
      <ModalOverlay />
      <ModalContent data-testid="trim-confirm" bg="bg.card">
        <ModalHeader>Обрезать запись?</ModalHeader>
        <ModalBody>
          <Text>
            Транскрипт этой записи и имена спикеров в нём будут удалены: они относятся к прежнему
            аудио.
          </Text>
          <Text mt={2} fontSize="sm" color="fg.muted">
            После обрезки запись можно транскрибировать заново.
          </Text>
        </ModalBody>
        <ModalFooter gap={2}>
          <Button variant="ghost" onClick={onCancel}>
            Отмена
          </Button>
          <Button colorScheme="red" onClick={onConfirm}>
            Обрезать
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
