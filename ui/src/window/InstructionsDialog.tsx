// How to record both sides of a call on this system: the steps, the diagram of the sound's way
// and a note on Bluetooth headsets, from the system's texts.
import { QuestionOutlineIcon } from "@chakra-ui/icons";
import {
  Box,
  Button,
  Flex,
  Heading,
  ListItem,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Text,
  UnorderedList,
} from "@chakra-ui/react";
import type { ReactNode } from "react";
import { RichLine } from "./RichLine";
import { useSystemTexts } from "./systemTexts";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Box as="section">
      <Heading as="h3" size="sm" color="accent.400" mb={2}>
        {title}
      </Heading>
      {children}
    </Box>
  );
}

export function InstructionsDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const { sections, soundDiagram, headset } = useSystemTexts().instructions;
  return (
    <Modal isOpen={isOpen} onClose={onClose} size="2xl" isCentered scrollBehavior="inside">
      <ModalOverlay />
      <ModalContent maxH="85vh" data-testid="instructions-dialog">
        <ModalHeader>
          <Flex align="center" gap={2}>
            <QuestionOutlineIcon />
            Запись обеих сторон созвона
          </Flex>
        </ModalHeader>
        <ModalCloseButton />
        <ModalBody>
          <Flex direction="column" gap={5}>
            {sections.map((section) => (
              <Section key={section.title} title={section.title}>
                {section.intro && (
                  <Text fontSize="sm" mb={2}>
                    <RichLine parts={section.intro} />
                  </Text>
                )}
                <UnorderedList spacing={1} fontSize="sm" color="fg.secondary">
                  {section.steps.map((step, index) => (
                    <ListItem key={index}>
                      <RichLine parts={step} />
                    </ListItem>
                  ))}
                </UnorderedList>
              </Section>
            ))}
            <Box bg="bg.surface" borderRadius="md" p={4}>
              <Heading as="h3" size="sm" color="accent.400" mb={2}>
                Схема движения звука
              </Heading>
              <Box
                as="pre"
                fontFamily="mono"
                fontSize="xs"
                whiteSpace="pre"
                overflowX="auto"
                data-testid="sound-diagram"
              >
                {soundDiagram.join("\n")}
              </Box>
            </Box>
            <Box
              bg="rgba(234, 179, 8, 0.1)"
              border="1px solid"
              borderColor="yellow.500"
              borderRadius="md"
              p={4}
            >
              <Heading as="h3" size="sm" color="yellow.400" mb={2}>
                {headset.title}
              </Heading>
              <Text fontSize="sm">{headset.text}</Text>
            </Box>
          </Flex>
        </ModalBody>
        <ModalFooter>
          <Button onClick={onClose}>Закрыть</Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
