// The window's look: dark only, one palette, DM Sans and JetBrains Mono, the accent gradient.
import { extendTheme, type ThemeConfig } from "@chakra-ui/react";

/** The purple scale of the look; the accent colour is the same scale under its own name. */
const purpleScale = {
  50: "#faf5ff",
  100: "#f3e8ff",
  200: "#e9d5ff",
  300: "#d8b4fe",
  400: "#c084fc",
  500: "#a855f7",
  600: "#9333ea",
  700: "#7e22ce",
  800: "#6b21a8",
  900: "#581c87",
};

export const palette = {
  background: "#09090b",
  surface: "#111113",
  card: "#18181b",
  elevated: "#1f1f23",
  border: "#27272a",
  borderLight: "#3f3f46",
  textPrimary: "#fafafa",
  textSecondary: "#a1a1aa",
  textMuted: "#71717a",
  textSubtle: "#52525b",
  success: "#22c55e",
  warning: "#f59e0b",
  error: "#ef4444",
  info: "#3b82f6",
} as const;

export const accentGradient = "linear-gradient(135deg, #a855f7 0%, #ec4899 100%)";
export const accentGradientDark = "linear-gradient(135deg, #9333ea 0%, #db2777 100%)";

// A faint grain over the whole page, drawn by an SVG turbulence filter.
const noise =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='200' height='200'%3E" +
  "%3Cfilter id='n'%3E%3CfeTurbulence type='fractalNoise' baseFrequency='0.8' numOctaves='4' " +
  "stitchTiles='stitch'/%3E%3C/filter%3E%3Crect width='100%25' height='100%25' filter='url(%23n)'/%3E%3C/svg%3E\")";

const config: ThemeConfig = { initialColorMode: "dark", useSystemColorMode: false };

export const theme = extendTheme({
  config,
  fonts: {
    heading: "'DM Sans', Manrope, system-ui, -apple-system, 'Segoe UI', sans-serif",
    body: "'DM Sans', Manrope, system-ui, -apple-system, 'Segoe UI', sans-serif",
    mono: "'JetBrains Mono', ui-monospace, 'DejaVu Sans Mono', monospace",
  },
  colors: {
    bg: {
      base: palette.background,
      surface: palette.surface,
      card: palette.card,
      elevated: palette.elevated,
    },
    line: { base: palette.border, light: palette.borderLight },
    fg: {
      primary: palette.textPrimary,
      secondary: palette.textSecondary,
      muted: palette.textMuted,
      subtle: palette.textSubtle,
    },
    accent: purpleScale,
    purple: purpleScale,
    pink: { 400: "#f472b6", 500: "#ec4899", 600: "#db2777" },
    status: {
      success: palette.success,
      warning: palette.warning,
      error: palette.error,
      info: palette.info,
    },
  },
  breakpoints: { sm: "30em", md: "48em", lg: "62em", xl: "80em", "2xl": "96em" },
  styles: {
    global: {
      "html, body": {
        background: palette.background,
        color: palette.textPrimary,
        minHeight: "100%",
      },
      body: {
        fontFamily: "body",
        WebkitFontSmoothing: "antialiased",
      },
      "body::before": {
        content: '""',
        position: "fixed",
        inset: 0,
        pointerEvents: "none",
        zIndex: 9999,
        opacity: 0.015,
        backgroundImage: noise,
      },
      "::-webkit-scrollbar": { width: "6px", height: "6px" },
      "::-webkit-scrollbar-track": { background: "transparent" },
      "::-webkit-scrollbar-thumb": { background: palette.borderLight, borderRadius: "3px" },
      "*": { scrollbarWidth: "thin", scrollbarColor: `${palette.borderLight} transparent` },
      "@keyframes orvaneFadeInUp": {
        from: { opacity: 0, transform: "translateY(16px)" },
        to: { opacity: 1, transform: "translateY(0)" },
      },
      "@keyframes orvanePulse": {
        "0%, 100%": { opacity: 1, boxShadow: `0 0 0 0 rgba(239, 68, 68, 0.6)` },
        "50%": { opacity: 0.5, boxShadow: `0 0 0 4px rgba(239, 68, 68, 0)` },
      },
      ".fade-in": { animation: "orvaneFadeInUp 0.5s ease-out both" },
      ".gradient-text": {
        backgroundImage: accentGradient,
        WebkitBackgroundClip: "text",
        backgroundClip: "text",
        color: "transparent",
      },
      ".card": {
        background: `linear-gradient(${palette.card}, ${palette.card}) padding-box, linear-gradient(135deg, ${palette.borderLight}, ${palette.border}) border-box`,
        border: "1px solid transparent",
        borderRadius: "16px",
        "@media (max-width: 767px)": { borderRadius: "12px" },
      },
      ".card-result": {
        background: `linear-gradient(${palette.card}, ${palette.card}) padding-box, linear-gradient(135deg, rgba(168, 85, 247, 0.5), rgba(236, 72, 153, 0.5)) border-box`,
      },
      ".status-dot": {
        display: "inline-block",
        width: "8px",
        height: "8px",
        borderRadius: "50%",
        background: palette.textSubtle,
        flexShrink: 0,
      },
      ".status-dot.active": {
        background: palette.success,
        boxShadow: `0 0 8px ${palette.success}`,
      },
      ".status-dot.recorder": { background: palette.error },
      ".status-dot.recording": { animation: "orvanePulse 1.5s ease-in-out infinite" },
      ".status-dot.live-pulse": { animation: "orvanePulse 1s ease-in-out infinite" },
      ".stats-display": { fontFamily: "mono" },
      code: { fontFamily: "mono" },
    },
  },
  components: {
    Button: {
      baseStyle: { borderRadius: "10px", fontWeight: 500 },
      variants: {
        solid: (props: { colorScheme: string }) =>
          props.colorScheme === "purple"
            ? {
                bgImage: accentGradient,
                bg: "transparent",
                color: "white",
                boxShadow: "0 4px 14px rgba(168, 85, 247, 0.25)",
                _hover: {
                  bgImage: accentGradientDark,
                  transform: "translateY(-1px)",
                  boxShadow: "0 6px 20px rgba(168, 85, 247, 0.35)",
                  _disabled: { bgImage: accentGradient, transform: "none" },
                },
                _active: { bgImage: accentGradientDark },
              }
            : {},
      },
    },
    Input: {
      variants: {
        outline: {
          field: {
            bg: palette.surface,
            borderColor: palette.border,
            borderRadius: "10px",
            _hover: { borderColor: palette.borderLight },
            _focusVisible: { borderColor: "#a855f7", boxShadow: "0 0 0 1px #a855f7" },
          },
        },
      },
    },
    Select: {
      variants: {
        outline: {
          field: {
            bg: palette.surface,
            borderColor: palette.border,
            borderRadius: "10px",
            _focusVisible: { borderColor: "#a855f7", boxShadow: "0 0 0 1px #a855f7" },
          },
        },
      },
    },
    Textarea: {
      variants: {
        outline: {
          bg: palette.surface,
          borderColor: palette.border,
          borderRadius: "10px",
          _focusVisible: { borderColor: "#a855f7", boxShadow: "0 0 0 1px #a855f7" },
        },
      },
    },
    Badge: {
      baseStyle: { fontFamily: "mono", textTransform: "uppercase" },
    },
    Switch: {
      baseStyle: {
        track: { _checked: { bgImage: accentGradient, bg: "transparent" } },
      },
    },
    Progress: {
      baseStyle: { filledTrack: { bgImage: accentGradient } },
    },
    Modal: {
      baseStyle: {
        overlay: { bg: "rgba(0, 0, 0, 0.6)", backdropFilter: "blur(6px)" },
        dialog: { bg: palette.card, border: `1px solid ${palette.border}`, borderRadius: "16px" },
      },
    },
  },
});
