import { DownloadIcon, QuestionOutlineIcon } from "@chakra-ui/icons";
import { Badge, Box, Button, Flex, Heading, IconButton, Text, Tooltip } from "@chakra-ui/react";
import { useStore } from "../state/store";
import { desktopDownloadUrl } from "./links";
import { useServices } from "./services";
import type { PlatformMode } from "../platform";

interface HeaderProps {
  mode: PlatformMode;
  creditsUsed: number;
  onOpenInstructions: () => void;
}

export function Header({ mode, creditsUsed, onOpenInstructions }: HeaderProps) {
  const desktop = mode === "desktop";
  const { settings } = useServices();
  const makerServer = useStore(settings, (state) => state.addresses.makerServerUrl);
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
        {!desktop && (
          <Tooltip label="Только для Mac с Apple Silicon (M1/M2/M3/M4), macOS 15+">
            <Button
              as="a"
              href={desktopDownloadUrl(makerServer)}
              download
              size="sm"
              variant="outline"
              color="accent.400"
              borderColor="accent.500"
              _hover={{ bg: "rgba(168, 85, 247, 0.1)" }}
              leftIcon={<DownloadIcon />}
            >
              Скачать для Mac
              <Box as="span" ml={1} fontSize="xs" color="fg.muted" fontWeight={400}>
                (M-серия)
              </Box>
            </Button>
          </Tooltip>
        )}
        {desktop && (
          <Badge variant="outline" colorScheme="green" px={2} py={0.5} borderRadius="md">
            Локально
          </Badge>
        )}
      </Flex>
    </Flex>
  );
}
