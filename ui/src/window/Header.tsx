import { QuestionOutlineIcon } from "@chakra-ui/icons";
import { Badge, Flex, Heading, IconButton, Text, Tooltip } from "@chakra-ui/react";
import type { PlatformMode } from "../platform";
import { DownloadLink } from "./DownloadLink";

interface HeaderProps {
  mode: PlatformMode;
  creditsUsed: number;
  onOpenInstructions: () => void;
}

export function Header({ mode, creditsUsed, onOpenInstructions }: HeaderProps) {
  const desktop = mode === "desktop";
  return (
    <Flex
      as="header"
      className="fade-in"
      wrap="wrap"
      align="center"
      justify="space-between"
      gap={3}
    >
      <Flex align="baseline" gap={2} wrap="wrap">
        <Heading
          as="h1"
          className="gradient-text"
          fontWeight={600}
          fontSize={{ base: "xl", md: "3xl" }}
        >
          Просто транскрибируем аудио
        </Heading>
        <Text
          as="span"
          color="fg.secondary"
          fontSize={{ md: "lg" }}
          display={{ base: "none", md: "inline" }}
        >
          — даже сложные и длинные
        </Text>
      </Flex>
      <Flex align="center" gap={3}>
        {desktop && (
          <Tooltip label="Инструкция по записи созвонов">
            <IconButton
              aria-label="Инструкция по записи созвонов"
              icon={<QuestionOutlineIcon />}
              variant="ghost"
              size="sm"
              color="fg.secondary"
              onClick={onOpenInstructions}
            />
          </Tooltip>
        )}
        <Text className="stats-display" color="fg.secondary" fontSize="sm">
          ${creditsUsed.toFixed(3)}
        </Text>
        {!desktop && <DownloadLink />}
        {desktop && (
          <Badge variant="outline" colorScheme="green" px={2} py={0.5} borderRadius="md">
            Локально
          </Badge>
        )}
      </Flex>
    </Flex>
  );
}
