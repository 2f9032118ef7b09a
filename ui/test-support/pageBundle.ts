// Bundles a module of the user interface into one script that a test page can load, its exports
// on `window[globalName]`, so that browser tests call the real code inside Chromium.
import { build, type Rollup } from "vite";

export async function bundleForPage(entry: string, globalName: string): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      target: "chrome102",
      lib: { entry, formats: ["iife"], name: globalName, fileName: () => "bundle.js" },
    },
  })) as Rollup.RollupOutput[];
  const chunk = output[0]?.output.find((item) => item.type === "chunk");
  if (!chunk || chunk.type !== "chunk") throw new Error(`Nothing bundled from ${entry}`);
  return chunk.code;
}
