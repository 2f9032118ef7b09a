import { CheckIcon, ChevronDownIcon } from "@chakra-ui/icons";
import {
  Box,
  Button,
  Flex,
  Input,
  Popover,
  PopoverBody,
  PopoverContent,
  PopoverTrigger,
  Text,
  useDisclosure,
} from "@chakra-ui/react";
import { useRef, useState } from "react";
import type { Company } from "../../library";
import { AddEntry, addableName, enterChoice, filterByName } from "./pickerList";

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
  const searchField = useRef<HTMLInputElement>(null);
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
    <Popover
      isOpen={popover.isOpen}
      onOpen={popover.onOpen}
      onClose={finish}
      placement="bottom-start"
      initialFocusRef={searchField}
      isLazy
    >
      <PopoverTrigger>
        <Button
          size="xs"
          variant="outline"
          maxW="200px"
          rightIcon={<ChevronDownIcon />}
          data-testid="company-picker"
        >
          <Text as="span" noOfLines={1} color={value ? "fg.primary" : "fg.muted"}>
            {value || "Компания"}
          </Text>
        </Button>
      </PopoverTrigger>
      <PopoverContent w="220px" maxH="240px" overflowY="auto" bg="bg.card" borderColor="line.base">
        <PopoverBody p={2}>
          <Input
            ref={searchField}
            size="sm"
            placeholder="Поиск или новая..."
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter" || search.trim() === "") return;
              const choice = enterChoice(filtered, addable);
              if (choice === null) return;
              if ("choose" in choice) choose(choice.choose.name);
              else void add(choice.add);
            }}
          />
          <Box maxH="150px" overflowY="auto" mt={2}>
            {value && (
              <Text
                role="button"
                fontSize="sm"
                fontStyle="italic"
                color="fg.muted"
                px={2}
                py={1}
                cursor="pointer"
                _hover={{ bg: "bg.elevated" }}
                onClick={() => choose("")}
              >
                Убрать компанию
              </Text>
            )}
            {filtered.map((company) => (
              <Flex
                key={company.id + company.name}
                role="button"
                data-company={company.name}
                align="center"
                gap={2}
                px={2}
                py={1}
                borderRadius="6px"
                cursor="pointer"
                _hover={{ bg: "bg.elevated" }}
                onClick={() => choose(company.name)}
              >
                <Text fontSize="sm" flex={1} noOfLines={1}>
                  {company.name}
                </Text>
                {company.name === value && <CheckIcon boxSize={2.5} color="accent.400" />}
              </Flex>
            ))}
            {addable !== null && <AddEntry name={addable} onAdd={() => void add(addable)} />}
          </Box>
        </PopoverBody>
      </PopoverContent>
    </Popover>
  );
}
