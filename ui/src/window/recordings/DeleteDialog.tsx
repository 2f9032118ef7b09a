import {
  Button,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Text,
} from "@chakra-ui/react";

export interface DeleteDialogProps {
  /** The display name of the recording to delete; the dialog is open while there is one. */
  name: string | null;
  deleting: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function DeleteDialog({ name, deleting, onConfirm, onCancel }: DeleteDialogProps) {
  return (
    <Modal isOpen={name !== null} onClose={onCancel} isCentered>
      <ModalOverlay />
      <ModalContent data-testid="delete-dialog">
        <ModalHeader>Подтверждение удаления</ModalHeader>
        <ModalCloseButton isDisabled={deleting} />
        <ModalBody>
          <Text>
            Удалить запись{" "}
            <Text as="b" color="accent.400">
              {name}
            </Text>
            ?
          </Text>
          <Text mt={2} fontSize="sm" color="fg.muted">
            Это действие необратимо.
          </Text>
        </ModalBody>
        <ModalFooter gap={2}>
          <Button variant="ghost" onClick={onCancel} isDisabled={deleting}>
            Отмена
          </Button>
          <Button
            colorScheme="red"
            onClick={onConfirm}
            isLoading={deleting}
            loadingText="Удаление..."
          >
            Удалить
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
