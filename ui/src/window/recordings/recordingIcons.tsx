import { createIcon } from "@chakra-ui/react";

export const PlayIcon = createIcon({
  displayName: "PlayIcon",
  viewBox: "0 0 24 24",
  path: (
    <path
      fill="currentColor"
      d="M8 5.14v13.72a1 1 0 0 0 1.5.86l11-6.86a1 1 0 0 0 0-1.72l-11-6.86A1 1 0 0 0 8 5.14z"
    />
  ),
});

export const PauseIcon = createIcon({
  displayName: "PauseIcon",
  viewBox: "0 0 24 24",
  path: <path fill="currentColor" d="M6 4h4v16H6zM14 4h4v16h-4z" />,
});

/** A line-drawn icon: the path stroked in the text colour, 2 units wide, with round ends. */
function strokedIcon(displayName: string, d: string) {
  return createIcon({
    displayName,
    viewBox: "0 0 24 24",
    path: (
      <path
        fill="none"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
        strokeLinejoin="round"
        d={d}
      />
    ),
  });
}

export const TagIcon = strokedIcon(
  "TagIcon",
  "M20.59 13.41 13.42 20.58a2 2 0 0 1-2.83 0L2 12V2h10l8.59 8.59a2 2 0 0 1 0 2.82zM7 7h.01",
);

export const RefreshIcon = strokedIcon("RefreshIcon", "M21 12a9 9 0 1 1-2.64-6.36L21 8M21 3v5h-5");

export const StopIcon = createIcon({
  displayName: "StopIcon",
  viewBox: "0 0 24 24",
  path: <rect fill="currentColor" x="6" y="6" width="12" height="12" rx="1" />,
});

export const ScissorsIcon = strokedIcon(
  "ScissorsIcon",
  "M6 9a3 3 0 1 0 0-6 3 3 0 0 0 0 6zm0 12a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM20 4 8.12 15.88M14.47 14.48 20 20M8.12 8.12 12 12",
);
