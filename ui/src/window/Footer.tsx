import { Box, Link, Text } from "@chakra-ui/react";
import { MAKER_SITE_URL } from "./links";

/** Build time as the ru-RU locale writes it: 26.05.2026, 13:34. */
export function formatBuildTime(iso: string): string {
  return new Date(iso).toLocaleString("ru-RU", {
    day: "2-digit",
    month: "2-digit",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}

/** `version`: the running application's version, shown in the desktop window. */
export function Footer({ version }: { version?: string | undefined }) {
  return (
    <Box
      as="footer"
      textAlign="center"
      fontFamily="mono"
      color="fg.muted"
      fontSize="sm"
      className="fade-in"
    >
      <Link href={MAKER_SITE_URL} isExternal rel="noopener noreferrer" color="#a855f7">
        Kelmor
      </Link>
      <Text fontSize="xs" opacity={0.6} mt={1}>
        {formatBuildTime(__BUILD_TIME__)} • {__BUILD_REVISION__}
        {version && <span data-testid="app-version"> • версия {version}</span>}
      </Text>
    </Box>
  );
}
