import { createIcon } from "@chakra-ui/react";

export const FolderIcon = createIcon({
  displayName: "FolderIcon",
  viewBox: "0 0 24 24",
  path: (
    <path
      fill="currentColor"
      d="M10 4H4a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-8l-2-2z"
    />
  ),
});
