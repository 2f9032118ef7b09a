// The transcript of the current file, with its counts, copy, download and storing.
import { Badge, Box, Button, Flex, Heading, HStack, Text, Textarea } from "@chakra-ui/react";
import { wordCount } from "../../state/transcription/figures";
import "./transcription.css";

interface ResultCardProps {
  text: string;
  languageCode: string | null;
  libraryActive: boolean;
  saving: boolean;
  onCopy(): void;
  onDownload(): void;
  onSave(): void;
}

export function ResultCard(props: ResultCardProps) {
  const { text, languageCode } = props;
  return (
    <Box className="gradient-border-card accent" p={5} data-testid="result-card">
      <Flex align="center" justify="space-between" mb={3}>
        <HStack>
          <span className="status-dot active" />
          <Heading as="h2" fontSize="md" fontWeight={600}>
            Результат транскрибации
          </Heading>
        </HStack>
        {languageCode && (
          <Badge colorScheme="purple" data-testid="result-language">
            {languageCode.toUpperCase()}
          </Badge>
        )}
      </Flex>
      <Textarea
        value={text}
        isReadOnly
        fontFamily="mono"
        fontSize="sm"
        minH="200px"
        maxH="400px"
        h="300px"
        data-testid="result-text"
      />
      <Flex mt={3} align="center" justify="space-between" wrap="wrap" gap={2}>
        <Text fontSize="xs" color="fg.muted" className="stats-display" data-testid="result-counts">
          {wordCount(text)} слов • {text.length} символов
        </Text>
        <HStack>
          <Button size="sm" variant="outline" onClick={props.onCopy}>
            Копировать
          </Button>
          <Button size="sm" variant="outline" onClick={props.onDownload}>
            TXT
          </Button>
          {props.libraryActive && (
            <Button
              size="sm"
              colorScheme="purple"
              isLoading={props.saving}
              loadingText="Сохранение..."
              onClick={props.onSave}
            >
              Сохранить в GDrive
            </Button>
          )}
        </HStack>
      </Flex>
    </Box>
  );
}
