// The built user interface that the browser tests and benchmarks serve: ORVANE_UI_DIST_DIR, or
// the package's own dist folder.
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";

export const builtUiFolder = resolve(
  process.env.ORVANE_UI_DIST_DIR ?? join(__dirname, "..", "dist"),
);

/** Throws a clear error when `file` (the page by default) has not been built. */
export function requireBuiltUi(file = "index.html"): void {
  if (!existsSync(join(builtUiFolder, file))) {
    throw new Error(`No built user interface in ${builtUiFolder}; build it first`);
  }
}
