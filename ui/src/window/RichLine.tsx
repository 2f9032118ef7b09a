// Text with runs in code style and links, as the system texts give it.
import { Code, Link } from "@chakra-ui/react";
import type { RichText } from "./systemTexts";

export function RichLine({ parts }: { parts: RichText }) {
  return (
    <>
      {parts.map((part, index) =>
        typeof part === "string" ? (
          part
        ) : "code" in part ? (
          <Code key={index} fontSize="xs" bg="bg.surface" color="fg.secondary">
            {part.code}
          </Code>
        ) : (
          <Link key={index} href={part.href} isExternal color="accent.400">
            {part.link}
          </Link>
        ),
      )}
    </>
  );
}
