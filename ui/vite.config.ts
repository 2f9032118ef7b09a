/// <reference types="vitest/config" />
import { execFileSync } from "node:child_process";
import { defineConfig } from "vite";

// Build time and short revision, fixed into the bundle (shown in the window's footer).
function shortRevision(): string {
  try {
    return execFileSync("git", ["rev-parse", "--short=7", "HEAD"], { encoding: "utf8" }).trim();
  } catch {
    return "unknown";
  }
}

// The desktop window runs Chromium 102 (Qt WebEngine 6.4); the build must run there.
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  define: {
    __BUILD_TIME__: JSON.stringify(new Date().toISOString()),
    __BUILD_REVISION__: JSON.stringify(shortRevision()),
  },
  build: {
    target: "chrome102",
    outDir: "dist",
    emptyOutDir: true,
    rollupOptions: {
      // Chakra UI and framer-motion mark their modules "use client" for React server
      // components; a browser bundle has no use for the directive and drops it, as it should.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE" && warning.message.includes('"use client"'))
          return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
