/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// The desktop window runs Chromium 102 (Qt WebEngine 6.4); the build must run there.
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  build: {
    target: "chrome102",
    outDir: "dist",
    emptyOutDir: true,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
