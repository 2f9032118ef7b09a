// How to record both sides of a call: the virtual audio driver, the aggregate input, the
// multi-output device, the settings before a call, the diagram of the sound's way and a note on
// Bluetooth headsets.
import { QuestionOutlineIcon } from "@chakra-ui/icons";
import {
  Box,
  Button,
  Code,
  Flex,
  Heading,
  Link,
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
import { BLACKHOLE_SITE_URL } from "./links";

/** The way of the sound; the leading blanks line the branches up. */
const SOUND_DIAGRAM = [
  "Ваш голос → Микрофон ─┐",
  "                       ├→ Агрегат (MacMic+BlackHole) → Запись",
  "Собеседник → Динамик ──┤",
  "     Multi-Output ─────┘",
  "       ├→ Наушники (вы слышите)",
  "       └→ BlackHole → в агрегат → Запись",
].join("\n");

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

function Steps({ children }: { children: ReactNode }) {
  return (
    <UnorderedList spacing={1} fontSize="sm" color="fg.secondary">
      {children}
    </UnorderedList>
  );
}

export function InstructionsDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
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
            <Section title="1. Установите BlackHole">
              <Text fontSize="sm" mb={2}>
                BlackHole — виртуальный аудиодрайвер, который позволяет перенаправлять системный
                звук в приложения для записи.
              </Text>
              <Steps>
                <ListItem>
                  Скачайте <Code>BlackHole 2ch</Code> с сайта{" "}
                  <Link href={BLACKHOLE_SITE_URL} isExternal color="accent.400">
                    existential.audio
                  </Link>
                </ListItem>
                <ListItem>Установите пакет и перезагрузите компьютер</ListItem>
              </Steps>
            </Section>
            <Section title="2. Создайте агрегатное устройство (вход)">
              <Text fontSize="sm" mb={2}>
                Откройте <Code>Audio MIDI Setup</Code> (Настройка Audio-MIDI) через Spotlight.
              </Text>
              <Steps>
                <ListItem>
                  Нажмите <Code>+</Code> внизу слева → «Создать агрегатное устройство»
                </ListItem>
                <ListItem>
                  Отметьте галочками: <Code>BlackHole 2ch</Code> и{" "}
                  <Code>MacBook Pro Microphone</Code> (или ваш микрофон)
                </ListItem>
                <ListItem>
                  Переименуйте в <Code>MacMic+BlackHole</Code> (или любое удобное имя)
                </ListItem>
              </Steps>
            </Section>
            <Section title="3. Создайте Multi-Output Device (выход)">
              <Steps>
                <ListItem>
                  В Audio MIDI Setup нажмите <Code>+</Code> → «Создать устройство с несколькими
                  выходами»
                </ListItem>
                <ListItem>
                  Отметьте: <Code>MacBook Pro Speakers</Code> (или ваши наушники) и{" "}
                  <Code>BlackHole 2ch</Code>
                </ListItem>
                <ListItem>
                  Убедитесь, что <Code>BlackHole 2ch</Code> отмечен как «Drift Correction»
                </ListItem>
              </Steps>
            </Section>
            <Section title="4. Настройка перед созвоном">
              <Steps>
                <ListItem>
                  В <Code>Системных настройках → Звук → Выход</Code> выберите{" "}
                  <Code>Multi-Output Device</Code>
                </ListItem>
                <ListItem>
                  В приложении записи (Orvane) выберите устройство <Code>MacMic+BlackHole</Code>
                </ListItem>
                <ListItem>Начните запись и подключитесь к созвону</ListItem>
              </Steps>
            </Section>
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
                {SOUND_DIAGRAM}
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
                Bluetooth-наушники
              </Heading>
              <Text fontSize="sm">
                Bluetooth-микрофоны (AirPods, Nothing Ear и др.) могут конфликтовать с эксклюзивным
                доступом Google Meet. В этом случае используйте встроенный микрофон MacBook в
                агрегатном устройстве, а Bluetooth-наушники — только для прослушивания через
                Multi-Output.
              </Text>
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
