// What the company and speaker pickers share: a trigger button that opens a popover with a search
// field over a list, the search rule, Enter's choice, the list's rows and the "Добавить" entry.
import { AddIcon, ChevronDownIcon } from "@chakra-ui/icons";
import {
  Box,
  Button,
  Divider,
  Flex,
  Input,
  Popover,
  PopoverBody,
  PopoverContent,
  PopoverTrigger,
  Text,
  type ButtonProps,
} from "@chakra-ui/react";
import { useRef, type ReactNode } from "react";

/** Names that contain the search text in any letter case. */
export function filterByName<T>(items: T[], nameOf: (item: T) => string, search: string): T[] {
  const needle = search.toLowerCase();
  return items.filter((item) => nameOf(item).toLowerCase().includes(needle));
}

/** The trimmed search text when it is not blank and no name equals it in any letter case. */
export function addableName(search: string, names: string[]): string | null {
  const trimmed = search.trim();
  if (trimmed === "") return null;
  const lower = trimmed.toLowerCase();
  return names.some((name) => name.toLowerCase() === lower) ? null : trimmed;
}

/**
 * Enter in a picker's search: the one item the search leaves is chosen; otherwise a name that is
 * not there yet is added; otherwise nothing.
 */
export function enterChoice<T>(
  filtered: T[],
  addable: string | null,
): { choose: T } | { add: string } | null {
  if (filtered.length === 1) return { choose: filtered[0] as T };
  if (addable !== null) return { add: addable };
  return null;
}

export interface PickerPopoverProps {
  isOpen: boolean;
  onOpen: () => void;
  /** Closing empties the search and leaves any editing. */
  onClose: () => void;
  /** The trigger button's content, size, width limit and test id. */
  label: ReactNode;
  triggerSize: ButtonProps["size"];
  triggerMaxW: string;
  testId: string;
  width: string;
  maxH: string;
  listMaxH: string;
  placeholder: string;
  search: string;
  onSearchChange: (search: string) => void;
  /** Enter with a non-blank search. */
  onEnter: () => void;
  children: ReactNode;
}

export function PickerPopover(props: PickerPopoverProps) {
  const searchField = useRef<HTMLInputElement>(null);
  return (
    <Popover
      isOpen={props.isOpen}
      onOpen={props.onOpen}
      onClose={props.onClose}
      placement="bottom-start"
      initialFocusRef={searchField}
      isLazy
    >
      <PopoverTrigger>
        <Button
          size={props.triggerSize}
          variant="outline"
          maxW={props.triggerMaxW}
          rightIcon={<ChevronDownIcon />}
          data-testid={props.testId}
        >
          {props.label}
        </Button>
      </PopoverTrigger>
      <PopoverContent
        w={props.width}
        maxH={props.maxH}
        overflowY="auto"
        bg="bg.card"
        borderColor="line.base"
      >
        <PopoverBody p={2}>
          <Input
            ref={searchField}
            size="sm"
            placeholder={props.placeholder}
            value={props.search}
            onChange={(event) => props.onSearchChange(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && props.search.trim() !== "") props.onEnter();
            }}
          />
          <Box maxH={props.listMaxH} overflowY="auto" mt={2}>
            {props.children}
          </Box>
        </PopoverBody>
      </PopoverContent>
    </Popover>
  );
}

/** One choosable row of a picker's list. */
export function PickerRow({
  onClick,
  children,
  ...data
}: {
  onClick: () => void;
  children: ReactNode;
  [dataAttribute: `data-${string}`]: string;
}) {
  return (
    <Flex
      role="button"
      align="center"
      gap={2}
      px={2}
      py={1}
      borderRadius="6px"
      cursor="pointer"
      _hover={{ bg: "bg.elevated" }}
      onClick={onClick}
      {...data}
    >
      {children}
    </Flex>
  );
}

export function AddEntry({ name, onAdd }: { name: string; onAdd: () => void }) {
  return (
    <>
      <Divider my={1} borderColor="line.base" />
      <PickerRow data-testid="picker-add" onClick={onAdd}>
        <AddIcon boxSize={2.5} color="accent.400" />
        <Text fontSize="sm" color="accent.400">
          Добавить &quot;{name}&quot;
        </Text>
      </PickerRow>
    </>
  );
}
