import { CheckCircleIcon } from "@chakra-ui/icons";
import { Box, Button, Flex, Input, Text } from "@chakra-ui/react";
import { useMemo, useState } from "react";
import type { Company, Speaker, SpeakerMatch } from "../../library";
import { parseTranscriptSpeakers } from "../../services/transcriptHeadings";
import { CompanyPicker } from "./CompanyPicker";
import { PeopleIcon } from "./PeopleIcon";
import {
  chooseNewName,
  editNewSpeaker,
  hintFor,
  mapSpeaker,
  noChoices,
  speakerPanelSave,
  type SpeakerPanelSave,
} from "../../state/speakers/speakerPanelLogic";
import { SpeakerPicker, type EditedSpeaker } from "./SpeakerPicker";

export interface SpeakerPanelProps {
  transcriptionText: string;
  knownSpeakers: Speaker[];
  companies: Company[];
  suggestions: SpeakerMatch[];
  onSave: (save: SpeakerPanelSave) => Promise<void>;
  onEditSpeaker: (speaker: EditedSpeaker) => Promise<void>;
  onAddCompany: (name: string) => Promise<void>;
  isSaving: boolean;
}

/** A card per transcript speaker to give it a name; shown when the transcript has speakers. */
export function SpeakerPanel({
  transcriptionText,
  knownSpeakers,
  companies,
  suggestions,
  onSave,
  onEditSpeaker,
  onAddCompany,
  isSaving,
}: SpeakerPanelProps) {
  const speakers = useMemo(() => parseTranscriptSpeakers(transcriptionText), [transcriptionText]);
  const [choices, setChoices] = useState(noChoices);
  // Another text (a save, another transcript) starts over.
  const [choicesFor, setChoicesFor] = useState(transcriptionText);
  if (choicesFor !== transcriptionText) {
    setChoicesFor(transcriptionText);
    setChoices(noChoices());
  }
  if (speakers.length === 0) return null;
  const mapped = Object.keys(choices.mapping).length > 0;

  return (
    <Box data-testid="speaker-panel" mt={3}>
      <Flex align="center" gap={2} mb={2}>
        <PeopleIcon color="accent.400" />
        <Text fontWeight="semibold" fontSize="sm">
          Спикеры
        </Text>
      </Flex>
      <Flex gap={3} overflowX="auto" pb={2}>
        {speakers.map((speaker) => {
          const chosen = choices.mapping[speaker.name];
          const current = chosen ?? speaker.name;
          const hint = hintFor(speaker.name, current, suggestions);
          const newSpeaker =
            chosen === undefined
              ? undefined
              : choices.newSpeakers.find((candidate) => candidate.name === chosen);
          return (
            <Flex
              key={speaker.name}
              data-testid="speaker-card"
              data-speaker={speaker.name}
              direction="column"
              gap={2}
              p={3}
              minW="200px"
              maxW="280px"
              flexShrink={0}
              bg="bg.base"
              borderRadius="8px"
              border="1px solid"
              borderColor={chosen === undefined ? "line.base" : "accent.500"}
            >
              <Flex align="center" gap={2}>
                <SpeakerPicker
                  currentName={current}
                  knownSpeakers={knownSpeakers}
                  companies={companies}
                  onSelect={(name) => setChoices((c) => mapSpeaker(c, speaker.name, name))}
                  onNewSpeaker={(name) =>
                    setChoices((c) => chooseNewName(c, speaker.name, name, knownSpeakers))
                  }
                  onEditSpeaker={onEditSpeaker}
                  onAddCompany={onAddCompany}
                />
                {chosen !== undefined && (
                  <CheckCircleIcon color="status.success" boxSize={3.5} aria-label="Назначено" />
                )}
              </Flex>
              {hint && (
                <Button
                  size="xs"
                  variant="ghost"
                  colorScheme="purple"
                  alignSelf="flex-start"
                  data-testid="speaker-hint"
                  onClick={() => setChoices((c) => mapSpeaker(c, speaker.name, hint.name))}
                >
                  возможно: {hint.name} ({hint.confidence}%)
                </Button>
              )}
              {newSpeaker && (
                <>
                  <Input
                    size="xs"
                    placeholder="Роль (необязательно)"
                    value={newSpeaker.role}
                    onChange={(event) =>
                      setChoices((c) =>
                        editNewSpeaker(c, newSpeaker.name, { role: event.target.value }),
                      )
                    }
                  />
                  <CompanyPicker
                    value={newSpeaker.company}
                    companies={companies}
                    onChange={(company) =>
                      setChoices((c) => editNewSpeaker(c, newSpeaker.name, { company }))
                    }
                    onAddCompany={onAddCompany}
                  />
                </>
              )}
              {speaker.sampleLines.map((line, index) => (
                <Text key={index} fontSize="xs" fontFamily="mono" color="fg.muted" noOfLines={1}>
                  &quot;{line}&quot;
                </Text>
              ))}
            </Flex>
          );
        })}
      </Flex>
      {mapped && (
        <Flex gap={2} justify="flex-end" mt={2}>
          <Button size="sm" variant="ghost" onClick={() => setChoices(noChoices())}>
            Отмена
          </Button>
          <Button
            size="sm"
            colorScheme="purple"
            isLoading={isSaving}
            onClick={() => void onSave(speakerPanelSave(transcriptionText, choices))}
          >
            Сохранить
          </Button>
        </Flex>
      )}
    </Box>
  );
}
