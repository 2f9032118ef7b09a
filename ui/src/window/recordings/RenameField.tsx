import { CheckIcon, CloseIcon } from "@chakra-ui/icons";
import { Flex, IconButton, Input } from "@chakra-ui/react";
import { useEffect, useRef, useState } from "react";

export interface RenameFieldProps {
  initialValue: string;
  isLoading: boolean;
  onSave: (name: string) => void;
  onCancel: () => void;
}

/** The recording's new name, in place of its title. Enter saves, Escape cancels. */
export function RenameField({ initialValue, isLoading, onSave, onCancel }: RenameFieldProps) {
  const [value, setValue] = useState(initialValue);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  return (
    <Flex align="center" gap={1} flex={1} minW={0}>
      <Input
        ref={input}
        size="sm"
        value={value}
        borderColor="accent.500"
        fontFamily="mono"
        maxW="320px"
        aria-label="Новое название"
        onChange={(event) => setValue(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") onSave(value);
          else if (event.key === "Escape") onCancel();
        }}
      />
      <IconButton
        aria-label="Сохранить название"
        icon={<CheckIcon />}
        size="sm"
        colorScheme="green"
        variant="ghost"
        color="status.success"
        isLoading={isLoading}
        onClick={() => onSave(value)}
      />
      <IconButton
        aria-label="Отменить переименование"
        icon={<CloseIcon boxSize={2.5} />}
        size="sm"
        variant="ghost"
        onClick={onCancel}
      />
    </Flex>
  );
}
