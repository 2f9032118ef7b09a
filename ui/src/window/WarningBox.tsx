import { WarningIcon } from "@chakra-ui/icons";
import { Box, Flex } from "@chakra-ui/react";
import type { ReactNode } from "react";

/** Amber box of the API key banner and the spend notice. */
export function WarningBox({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <Flex
      className="fade-in"
      data-testid={testId}
      role="alert"
      gap={3}
      align="flex-start"
      bg="rgba(245, 158, 11, 0.1)"
      border="1px solid"
      borderColor="status.warning"
      borderRadius="12px"
      px={4}
      py={3}
    >
      <WarningIcon color="status.warning" mt={1} flexShrink={0} />
      <Box flex={1}>{children}</Box>
    </Flex>
  );
}
