import { CheckIcon } from "@chakra-ui/icons";
import { Text, useDisclosure } from "@chakra-ui/react";
import { useState } from "react";
import type { Company } from "../../library";
import {
  AddEntry,
  addableName,
  enterChoice,
  filterByName,
  PickerPopover,
  PickerRow,
} from "./pickerList";

export interface CompanyPickerProps {
  value: string;
  companies: Company[];
  onChange: (name: string) => void;
  onAddCompany: (name: string) => Promise<void>;
}

/** Chooses a company, adds one from the search text, or clears it. */
export function CompanyPicker({ value, companies, onChange, onAddCompany }: CompanyPickerProps) {
  const popover = useDisclosure();
  const [search, setSearch] = useState("");
  const filtered = filterByName(companies, (company) => company.name, search);
  const addable = addableName(
    search,
    companies.map((company) => company.name),
  );

  const finish = () => {
    setSearch("");
    popover.onClose();
  };
  const choose = (name: string) => {
    onChange(name);
    finish();
  };
  const add = async (name: string) => {
    await onAddCompany(name);
    onChange(name);
    finish();
  };

  return (
    <PickerPopover
      isOpen={popover.isOpen}
      onOpen={popover.onOpen}
      onClose={finish}
      label={
        <Text as="span" noOfLines={1} color={value ? "fg.primary" : "fg.muted"}>
          {value || "Компания"}
        </Text>
      }
      triggerSize="xs"
      triggerMaxW="200px"
      testId="company-picker"
      width="220px"
      maxH="240px"
      listMaxH="150px"
      placeholder="Поиск или новая..."
      search={search}
      onSearchChange={setSearch}
      onEnter={() => {
        const choice = enterChoice(filtered, addable);
        if (choice === null) return;
        if ("choose" in choice) choose(choice.choose.name);
        else void add(choice.add);
      }}
    >
      {value && (
        <PickerRow onClick={() => choose("")}>
          <Text fontSize="sm" fontStyle="italic" color="fg.muted">
            Убрать компанию
          </Text>
        </PickerRow>
      )}
      {filtered.map((company) => (
        <PickerRow
          key={company.id + company.name}
          data-company={company.name}
          onClick={() => choose(company.name)}
        >
          <Text fontSize="sm" flex={1} noOfLines={1}>
            {company.name}
          </Text>
          {company.name === value && <CheckIcon boxSize={2.5} color="accent.400" />}
        </PickerRow>
      ))}
      {addable !== null && <AddEntry name={addable} onAdd={() => void add(addable)} />}
    </PickerPopover>
  );
}
