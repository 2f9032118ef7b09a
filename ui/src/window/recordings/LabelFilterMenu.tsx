import { ChevronDownIcon } from "@chakra-ui/icons";
import { Button, Flex, Menu, MenuButton, MenuItem, MenuList, Portal, Text } from "@chakra-ui/react";
import { memo } from "react";
import { labelColor, labelTint } from "./labelColor";
import { LabelDot } from "./LabelPicker";
import { TagIcon } from "./recordingIcons";

export interface LabelFilterMenuProps {
  labels: string[];
  /** The chosen label, or "" for all. */
  value: string;
  onChange: (label: string) => void;
}

export const LabelFilterMenu = memo(function LabelFilterMenu({
  labels,
  value,
  onChange,
}: LabelFilterMenuProps) {
  return (
    <Menu>
      <MenuButton
        as={Button}
        size="sm"
        variant="outline"
        rightIcon={<ChevronDownIcon />}
        bg={value ? labelTint(value) : undefined}
        color={value ? labelColor(value) : "fg.muted"}
        borderColor={value ? labelColor(value) : "line.base"}
        data-testid="label-filter"
      >
        <Flex align="center" gap={2}>
          {value ? <LabelDot name={value} /> : <TagIcon />}
          <Text as="span">{value || "Все ярлыки"}</Text>
        </Flex>
      </MenuButton>
      <Portal>
        <MenuList bg="bg.card" borderColor="line.base" zIndex="dropdown">
          <MenuItem bg="bg.card" onClick={() => onChange("")}>
            Все ярлыки
          </MenuItem>
          {labels.map((label) => (
            <MenuItem key={label} bg="bg.card" onClick={() => onChange(label)}>
              <Flex align="center" gap={2}>
                <LabelDot name={label} />
                <Text as="span" color={labelColor(label)}>
                  {label}
                </Text>
              </Flex>
            </MenuItem>
          ))}
        </MenuList>
      </Portal>
    </Menu>
  );
});
