import js from "@eslint/js";
import prettier from "eslint-config-prettier";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  { languageOptions: { globals: { ...globals.browser, ...globals.node } } },
  // The worklet runs in the audio rendering thread's own global scope.
  { files: ["public/pcm-processor.js"], languageOptions: { globals: globals.audioWorklet } },
  {
    // The global handle is published for diagnostics and tests; the window never reads it.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/platform/publish.ts", "src/**/*.test.ts"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "MemberExpression[property.name='__orvane']",
          message: "The window gets its services from the platform object, not window.__orvane.",
        },
      ],
    },
  },
  prettier,
);
