import { Box } from "@chakra-ui/react";
import type { ReactNode } from "react";

/** The library column's frame; the recordings list fills it. */
export function LibraryColumn({ children }: { children?: ReactNode }) {
  return (
    <Box className="card" p={5} minH="200px" data-testid="library-column">
      {children}
    </Box>
  );
}
