import { AddIcon } from "@chakra-ui/icons";
import {
  Box,
  Checkbox,
  Divider,
  Flex,
  IconButton,
  Input,
  Popover,
  PopoverBody,
  PopoverContent,
  PopoverTrigger,
  Portal,
  Text,
  useDisclosure,
} from "@chakra-ui/react";
import { useState } from "react";
import type { LabelAssignment } from "../../library";
import { labelColor, labelTint } from "./labelColor";
import "./recordings.css";
import { CrossGlyph, PlusGlyph, TagGlyph } from "./rowIcons";
import type { LabelAction } from "../../state/recordings/labels";

export interface LabelPickerProps {
  availableLabels: string[];
  selectedLabels: LabelAssignment[];
  onLabelsChange: (action: LabelAction, labelName: string) => void | Promise<void>;
  onCreateLabel: (name: string) => Promise<unknown>;
  maxLabels?: number;
  disabled?: boolean;
}

export function LabelDot({ name }: { name: string }) {
  return <Box as="span" w="8px" h="8px" borderRadius="50%" bg={labelColor(name)} flexShrink={0} />;
}

/** The labels of one recording: pills with ×, "+" and a popover to attach, detach and create. */
export function LabelPicker({
  availableLabels,
  selectedLabels,
  onLabelsChange,
  onCreateLabel,
  maxLabels = 2,
  disabled = false,
}: LabelPickerProps) {
  const popover = useDisclosure();
  // A list shows many pickers; the popover's machinery is set up only once one is first opened.
  const [armed, setArmed] = useState(false);
  const [newName, setNewName] = useState("");
  const [creating, setCreating] = useState(false);
  const attached = selectedLabels.map((label) => label.labelName);
  const full = attached.length >= maxLabels;
  const trimmed = newName.trim();
  const exists = trimmed !== "" && availableLabels.some((name) => sameName(name, trimmed));

  const toggle = (name: string) => {
    if (attached.includes(name)) void onLabelsChange("remove", name);
    else if (!full) void onLabelsChange("add", name);
  };

  const createTypedLabel = async () => {
    if (trimmed === "") return;
    if (exists) {
      setNewName("");
      return;
    }
    setCreating(true);
    try {
      await onCreateLabel(trimmed);
      setNewName("");
      if (attached.length < maxLabels) await onLabelsChange("add", trimmed);
    } catch (error) {
      console.error("Error creating label:", error);
    } finally {
      setCreating(false);
    }
  };

  const trigger =
    attached.length === 0 ? (
      <button
        type="button"
        className="row-button small ghost muted"
        disabled={disabled}
        data-testid="label-picker-trigger"
      >
        <TagGlyph />
        Ярлык
      </button>
    ) : (
      <>
        {attached.map((name) => (
          <span
            key={name}
            className="label-pill"
            style={{
              background: labelTint(name),
              color: labelColor(name),
              borderColor: labelColor(name),
            }}
          >
            {name}
            {!disabled && (
              <button
                type="button"
                className="label-pill-remove"
                aria-label={`Снять ярлык ${name}`}
                onClick={(event) => {
                  event.stopPropagation();
                  void onLabelsChange("remove", name);
                }}
              >
                <CrossGlyph />
              </button>
            )}
          </span>
        ))}
        {!disabled && !full && (
          <button
            type="button"
            className="row-button small icon ghost"
            aria-label="Добавить ярлык"
            data-testid="label-picker-trigger"
          >
            <PlusGlyph />
          </button>
        )}
      </>
    );

  const triggerBox = (
    <span
      className={disabled ? "label-picker disabled" : "label-picker"}
      data-testid="label-picker"
      onClick={
        armed || disabled
          ? undefined
          : () => {
              setArmed(true);
              popover.onOpen();
            }
      }
    >
      {trigger}
    </span>
  );
  if (!armed) return triggerBox;

  return (
    <Popover
      isOpen={popover.isOpen && !disabled}
      onOpen={popover.onOpen}
      onClose={popover.onClose}
      placement="bottom-start"
      closeOnBlur
      isLazy
    >
      <PopoverTrigger>{triggerBox}</PopoverTrigger>
      {/* At the end of the page: above the footer and never cut off by the list's scrolling. */}
      <Portal>
        <PopoverContent w="220px" bg="bg.card" borderRadius="12px" borderColor="line.base">
          <PopoverBody p={3}>
            <Text fontSize="xs" color="fg.muted" mb={2}>
              Выберите ярлыки (макс. {maxLabels})
            </Text>
            <Box maxH="150px" overflowY="auto">
              {availableLabels.length === 0 ? (
                <Text fontSize="sm" fontStyle="italic" textAlign="center" color="fg.muted" py={2}>
                  Нет ярлыков
                </Text>
              ) : (
                availableLabels.map((name) => {
                  const isAttached = attached.includes(name);
                  const blocked = !isAttached && full;
                  return (
                    <Flex
                      key={name}
                      className="label-option"
                      data-label={name}
                      aria-disabled={blocked}
                      align="center"
                      gap={2}
                      px={2}
                      py={1}
                      borderRadius="6px"
                      bg={isAttached ? labelTint(name) : "transparent"}
                      opacity={blocked ? 0.5 : 1}
                      cursor={blocked ? "not-allowed" : "pointer"}
                      _hover={
                        blocked ? undefined : { bg: isAttached ? labelTint(name) : "bg.elevated" }
                      }
                      onClick={() => toggle(name)}
                    >
                      <Checkbox
                        isChecked={isAttached}
                        isDisabled={blocked}
                        pointerEvents="none"
                        size="sm"
                        colorScheme="purple"
                      />
                      <LabelDot name={name} />
                      <Text
                        fontSize="sm"
                        color={isAttached ? labelColor(name) : "fg.primary"}
                        noOfLines={1}
                      >
                        {name}
                      </Text>
                    </Flex>
                  );
                })
              )}
            </Box>
            <Divider my={2} borderColor="line.base" />
            <Text fontSize="xs" color="fg.muted" mb={2}>
              Создать новый
            </Text>
            <Flex gap={1}>
              <Input
                size="sm"
                placeholder="Название..."
                value={newName}
                onChange={(event) => setNewName(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") void createTypedLabel();
                }}
              />
              <IconButton
                aria-label="Создать ярлык"
                icon={<AddIcon boxSize={2.5} />}
                size="sm"
                isLoading={creating}
                isDisabled={trimmed === ""}
                onClick={() => void createTypedLabel()}
              />
            </Flex>
            {exists && (
              <Text fontSize="xs" color="status.error" mt={1}>
                Ярлык уже существует
              </Text>
            )}
          </PopoverBody>
        </PopoverContent>
      </Portal>
    </Popover>
  );
}

function sameName(a: string, b: string): boolean {
  return a.toLocaleLowerCase() === b.toLocaleLowerCase();
}
