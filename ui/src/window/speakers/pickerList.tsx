// Pieces shared by the company and speaker pickers: the search rule and the "Добавить" entry.
import { AddIcon } from "@chakra-ui/icons";
import { Divider, Flex, Text } from "@chakra-ui/react";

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

export function AddEntry({ name, onAdd }: { name: string; onAdd: () => void }) {
  return (
    <>
      <Divider my={1} borderColor="line.base" />
      <Flex
        role="button"
        data-testid="picker-add"
        align="center"
        gap={2}
        px={2}
        py={1}
        borderRadius="6px"
        cursor="pointer"
        color="accent.400"
        _hover={{ bg: "bg.elevated" }}
        onClick={onAdd}
      >
        <AddIcon boxSize={2.5} />
        <Text fontSize="sm">Добавить &quot;{name}&quot;</Text>
      </Flex>
    </>
  );
}
