import { Button, Flex, Input } from "@chakra-ui/react";
import { useState } from "react";

interface ApiKeyEntryProps {
  /** Called with the typed key, trimmed; never with an empty one. */
  onSave: (key: string) => void;
  onCancel: () => void;
}

/** The field where an API key is typed, with its "Сохранить" and "Отмена". */
export function ApiKeyEntry({ onSave, onCancel }: ApiKeyEntryProps) {
  const [text, setText] = useState("");

  function save() {
    const key = text.trim();
    if (key) onSave(key);
  }

  return (
    <Flex gap={2} wrap="wrap" flex="1" minW="280px" data-testid="api-key-entry">
      <Input
        type="password"
        size="sm"
        flex="1"
        minW="200px"
        placeholder="Вставьте API ключ AssemblyAI"
        value={text}
        autoFocus
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") save();
          if (event.key === "Escape") onCancel();
        }}
      />
      <Button size="sm" colorScheme="purple" onClick={save}>
        Сохранить
      </Button>
      <Button size="sm" variant="ghost" onClick={onCancel}>
        Отмена
      </Button>
    </Flex>
  );
}
