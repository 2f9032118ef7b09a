import { Box, Button, Flex, Text, Textarea } from "@chakra-ui/react";
import { toMarkdown, toSrt, toVtt } from "../../services/transcriptExports";
import { notifyFailure, notifySaved, type Notify } from "../../state/notices";
import { useServices } from "../services";
import { wordCount } from "./formatting";

export interface TranscriptBoxProps {
  text: string;
  /** The download's file name without ".txt": the recording's name. */
  name: string;
  /** The recording's length in seconds, where known: the end of the last subtitle. */
  durationSeconds: number | null;
  notify: Notify;
}

/** The formats the transcript is saved in, each beside the recording's name. */
const EXPORTS = [
  { label: "TXT", extension: "txt", type: "text/plain" },
  { label: "SRT", extension: "srt", type: "text/plain" },
  { label: "VTT", extension: "vtt", type: "text/vtt" },
  { label: "MD", extension: "md", type: "text/markdown" },
] as const;

type ExportFormat = (typeof EXPORTS)[number];

/** A recording's transcript, read-only, with copy and download. */
export function TranscriptBox({ text, name, durationSeconds, notify }: TranscriptBoxProps) {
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

  const contentOf = (format: ExportFormat): string => {
    if (format.extension === "srt") return toSrt(text, durationSeconds);
    if (format.extension === "vtt") return toVtt(text, durationSeconds);
    if (format.extension === "md") return toMarkdown(text, name);
    return text;
  };

  const download = async (format: ExportFormat) => {
    try {
      const blob = new Blob([contentOf(format)], { type: `${format.type};charset=utf-8` });
      notifySaved(notify, await downloads.save(`${name}.${format.extension}`, blob));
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
          {EXPORTS.map((format) => (
            <Button
              key={format.label}
              size="xs"
              variant="outline"
              onClick={() => void download(format)}
            >
              {format.label}
            </Button>
          ))}
        </Flex>
      </Flex>
    </Box>
  );
}
