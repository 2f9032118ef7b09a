// Plain inline icons for the rows of the list (see recordings.css on why not styled ones).

const stroke = {
  fill: "none",
  stroke: "currentColor",
  strokeWidth: 2,
  strokeLinecap: "round",
  strokeLinejoin: "round",
} as const;

export const PlayGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <path
      fill="currentColor"
      d="M8 5.14v13.72a1 1 0 0 0 1.5.86l11-6.86a1 1 0 0 0 0-1.72l-11-6.86A1 1 0 0 0 8 5.14z"
    />
  </svg>
);

export const PencilGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <path {...stroke} d="M17 3a2.83 2.83 0 1 1 4 4L7.5 20.5 2 22l1.5-5.5z" />
  </svg>
);

export const TagGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <path
      {...stroke}
      d="M20.59 13.41 13.42 20.58a2 2 0 0 1-2.83 0L2 12V2h10l8.59 8.59a2 2 0 0 1 0 2.82zM7 7h.01"
    />
  </svg>
);

export const FolderGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <path
      fill="currentColor"
      d="M10 4H4a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-8l-2-2z"
    />
  </svg>
);

export const TrashGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <path
      {...stroke}
      d="M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2m3 0v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6"
    />
  </svg>
);

export const PlusGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <path {...stroke} d="M12 5v14M5 12h14" />
  </svg>
);

export const CrossGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <path {...stroke} strokeWidth={3} d="M6 6l12 12M18 6 6 18" />
  </svg>
);

export const ScissorsGlyph = () => (
  <svg viewBox="0 0 24 24" aria-hidden="true">
    <circle {...stroke} cx="6" cy="6" r="3" />
    <circle {...stroke} cx="6" cy="18" r="3" />
    <path {...stroke} d="M20 4 8.12 15.88M14.47 14.48 20 20M8.12 8.12 12 12" />
  </svg>
);
