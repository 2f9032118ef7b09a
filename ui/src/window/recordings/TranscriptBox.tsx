import { Box, Button, Flex, Text, Textarea } from "@chakra-ui/react";
import { notifyFailure, notifySaved, type Notify } from "../../state/notices";
import { useServices } from "../services";
import { wordCount } from "./formatting";

export interface TranscriptBoxProps {
  text: string;
  /** The download's file name without ".txt": the recording's name. */
  name: string;
  notify: Notify;
}

/** A recording's transcript, read-only, with copy and download. */
export function TranscriptBox({ text, name, notify }: TranscriptBoxProps) {
  const { clipboard, downloads } = useServices().platform;
  const copy = async () => {
    try {
      await clipboard.writeText(text);
      notify({ title: "Скопировано", status: "success", duration: 2000 });
    } catch (error) {
      console.error("Error copying transcript:", error);
      notifyFailure(notify, "Не удалось скопировать", error);
    }
  };

  const download = async () => {
    try {
      const blob = new Blob([text], { type: "text/plain;charset=utf-8" });
      notifySaved(notify, await downloads.save(`${name}.txt`, blob));
    } catch (error) {
      console.error("Error saving transcript:", error);
      notifyFailure(notify, "Не удалось сохранить файл", error);
    }
  };

  return (
    <Box
      data-testid="transcript-box"
      mt={2}
      p={3}
      bg="bg.surface"
      border="1px solid"
      borderColor="accent.500"
      borderRadius="10px"
    >
      <Textarea
        value={text}
        isReadOnly
        fontFamily="mono"
        fontSize="sm"
        h="300px"
        minH="150px"
        resize="vertical"
        aria-label="Текст записи"
      />
      <Flex mt={2} align="center" justify="space-between" gap={2} wrap="wrap">
        <Text fontSize="xs" color="fg.muted" fontFamily="mono">
          {wordCount(text)} слов
        </Text>
        <Flex gap={2}>
          <Button size="xs" variant="outline" onClick={() => void copy()}>
            Копировать
          </Button>
          <Button size="xs" variant="outline" onClick={() => void download()}>
            TXT
          </Button>
        </Flex>
      </Flex>
    </Box>
  );
}
