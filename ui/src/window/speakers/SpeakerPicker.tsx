import { CheckIcon, EditIcon } from "@chakra-ui/icons";
import { Box, Button, Flex, IconButton, Input, Text, useDisclosure } from "@chakra-ui/react";
import { useState } from "react";
import type { Company, Speaker } from "../../library";
import { CompanyPicker } from "./CompanyPicker";
import {
  AddEntry,
  addableName,
  enterChoice,
  filterByName,
  PickerPopover,
  PickerRow,
} from "./pickerList";

export interface EditedSpeaker {
  name: string;
  role: string;
  company: string;
}

export interface SpeakerPickerProps {
  currentName: string;
  knownSpeakers: Speaker[];
  companies: Company[];
  onSelect: (name: string) => void;
  onNewSpeaker: (name: string) => void;
  onEditSpeaker: (speaker: EditedSpeaker) => Promise<void>;
  onAddCompany: (name: string) => Promise<void>;
}

function SpeakerEditor({
  speaker,
  companies,
  onAddCompany,
  onCancel,
  onSave,
}: {
  speaker: EditedSpeaker;
  companies: Company[];
  onAddCompany: (name: string) => Promise<void>;
  onCancel: () => void;
  onSave: (speaker: EditedSpeaker) => void;
}) {
  const [edited, setEdited] = useState(speaker);
  return (
    <Flex direction="column" gap={2} px={2} py={2} bg="bg.elevated" borderRadius="6px">
      <Text fontSize="sm" fontWeight="bold">
        {edited.name}
      </Text>
      <Input
        size="xs"
        placeholder="Роль"
        value={edited.role}
        onChange={(event) => setEdited({ ...edited, role: event.target.value })}
      />
      <CompanyPicker
        value={edited.company}
        companies={companies}
        onChange={(company) => setEdited({ ...edited, company })}
        onAddCompany={onAddCompany}
      />
      <Flex gap={2} justify="flex-end">
        <Button size="xs" variant="ghost" onClick={onCancel}>
          Отмена
        </Button>
        <Button size="xs" colorScheme="purple" onClick={() => onSave(edited)}>
          Сохранить
        </Button>
      </Flex>
    </Flex>
  );
}

/** Chooses a known speaker or a new name for a transcript speaker; edits a known one. */
export function SpeakerPicker({
  currentName,
  knownSpeakers,
  companies,
  onSelect,
  onNewSpeaker,
  onEditSpeaker,
  onAddCompany,
}: SpeakerPickerProps) {
  const popover = useDisclosure();
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<string | null>(null);
  const filtered = filterByName(knownSpeakers, (speaker) => speaker.name, search);
  const addable = addableName(
    search,
    knownSpeakers.map((speaker) => speaker.name),
  );

  const finish = () => {
    setSearch("");
    setEditing(null);
    popover.onClose();
  };
  const choose = (name: string) => {
    onSelect(name);
    finish();
  };
  const addNew = (name: string) => {
    onNewSpeaker(name);
    finish();
  };

  return (
    <PickerPopover
      isOpen={popover.isOpen}
      onOpen={popover.onOpen}
      onClose={finish}
      label={
        <Text as="span" noOfLines={1}>
          {currentName}
        </Text>
      }
      triggerSize="sm"
      triggerMaxW="250px"
      testId="speaker-picker"
      width="280px"
      maxH="320px"
      listMaxH="220px"
      placeholder="Поиск или новое имя..."
      search={search}
      onSearchChange={setSearch}
      onEnter={() => {
        const choice = enterChoice(filtered, search.trim());
        if (choice === null) return;
        if ("choose" in choice) choose(choice.choose.name);
        else addNew(choice.add);
      }}
    >
      {filtered.map((speaker) =>
        editing === speaker.name ? (
          <SpeakerEditor
            key={speaker.name}
            speaker={{ name: speaker.name, role: speaker.role, company: speaker.company }}
            companies={companies}
            onAddCompany={onAddCompany}
            onCancel={() => setEditing(null)}
            onSave={(edited) => {
              setEditing(null);
              void onEditSpeaker(edited);
            }}
          />
        ) : (
          <PickerRow
            key={speaker.name}
            data-speaker={speaker.name}
            onClick={() => choose(speaker.name)}
          >
            <Box flex={1} minW={0}>
              <Text fontSize="sm" noOfLines={1}>
                {speaker.name}
              </Text>
              {(speaker.role || speaker.company) && (
                <Text fontSize="xs" color="fg.muted" noOfLines={1}>
                  {[speaker.role, speaker.company].filter(Boolean).join(" · ")}
                </Text>
              )}
            </Box>
            {speaker.name === currentName && <CheckIcon boxSize={2.5} color="accent.400" />}
            <IconButton
              aria-label="Редактировать"
              icon={<EditIcon boxSize={3} />}
              size="xs"
              variant="ghost"
              opacity={0.5}
              _hover={{ opacity: 1 }}
              onClick={(event) => {
                event.stopPropagation();
                setEditing(speaker.name);
              }}
            />
          </PickerRow>
        ),
      )}
      {addable !== null && <AddEntry name={addable} onAdd={() => addNew(addable)} />}
    </PickerPopover>
  );
}
