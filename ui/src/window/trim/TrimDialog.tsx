// The trim dialog: the recording's waveform with a selection whose edges are dragged, the
// selection's start and end as typed times, a preview, the export of the selection as a WAV
// file and the cut of the recording down to it.
import { DownloadIcon } from "@chakra-ui/icons";
import {
  Box,
  Button,
  Flex,
  Input,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Spinner,
  Text,
} from "@chakra-ui/react";
import { useState } from "react";
import { notifyFailure, type Notify } from "../../state/notices";
import { PlayIcon, ScissorsIcon, StopIcon } from "../recordings/recordingIcons";
import {
  acceptedEnd,
  acceptedStart,
  canCut,
  canExport,
  clipFileName,
  cutRange,
  formatTrimTime,
  type Selection,
} from "./trimSelection";
import { CutConfirmDialog } from "./CutConfirmDialog";
import { trimAudioToWav, type TrimAudio } from "./trimAudio";
import { useWaveform } from "./useWaveform";

export interface TrimDialogProps {
  /** The recording's audio; the dialog is open while there is one. */
  audio: TrimAudio | null;
  /** The recording's length when it is already known (after an earlier cut). */
  duration?: number;
  /** The recording has a transcript, which a cut deletes: the cut is confirmed first. */
  hasTranscript: boolean;
  onClose: () => void;
  /** Stores the cut (a WAV of the selection) in place of the recording's audio. */
  onTrimConfirm: (wav: Blob, start: number, end: number) => Promise<void>;
  /** Saves an exported clip into the downloads. */
  onExport: (wav: Blob, fileName: string) => Promise<void>;
  notify: Notify;
}

interface TimeFieldProps {
  label: string;
  value: number;
  /** The value taken from the typed text, or null when it is refused. */
  accept: (text: string) => number | null;
  onAccepted: (seconds: number) => void;
}

/** A time typed as m:ss or seconds, taken when the field is left or Enter is pressed. */
function TimeField({ label, value, accept, onAccepted }: TimeFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    const taken = accept(draft);
    if (taken !== null) onAccepted(taken);
    setDraft(null);
  };
  return (
    <Flex align="center" gap={2}>
      <Text fontSize="sm" color="fg.secondary">
        {label}
      </Text>
      <Input
        aria-label={label}
        size="sm"
        w="70px"
        fontFamily="mono"
        value={draft ?? formatTrimTime(value)}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === "Enter") commit();
        }}
      />
    </Flex>
  );
}

export function TrimDialog({
  audio,
  duration,
  hasTranscript,
  onClose,
  onTrimConfirm,
  onExport,
  notify,
}: TrimDialogProps) {
  const [area, setArea] = useState<HTMLDivElement | null>(null);
  const [selection, setSelection] = useState<Selection>({ start: 0, end: duration ?? 0 });
  const [trimming, setTrimming] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [confirmingCut, setConfirmingCut] = useState(false);
  const waveform = useWaveform(area, audio, {
    loaded: (seconds) => setSelection({ start: 0, end: seconds }),
    decoded: (seconds) => setSelection((current) => ({ ...current, end: seconds })),
    selectionChanged: (start, end) => setSelection({ start, end }),
  });
  const { ready, playing } = waveform;
  const total = waveform.duration > 0 ? waveform.duration : (duration ?? 0);
  const state = { ready, trimming, exporting, total: waveform.duration };

  const changeStart = (seconds: number) => {
    setSelection((current) => ({ ...current, start: seconds }));
    waveform.view.current?.setSelectionStart(seconds);
  };
  const changeEnd = (seconds: number) => {
    setSelection((current) => ({ ...current, end: seconds }));
    waveform.view.current?.setSelectionEnd(seconds);
  };
  const preview = () => {
    const view = waveform.view.current;
    if (playing) view?.pause();
    else view?.playSelection();
  };

  const exportClip = async () => {
    if (!audio) return;
    setExporting(true);
    try {
      const range = cutRange(selection, total);
      const wav = await trimAudioToWav(audio, range.start, range.end);
      await onExport(wav, clipFileName(new Date(), range));
    } catch (error) {
      console.error("Export clip error:", error);
      notifyFailure(notify, "Ошибка экспорта", error);
    } finally {
      setExporting(false);
    }
  };

  const cut = async () => {
    setConfirmingCut(false);
    if (!audio) return;
    setTrimming(true);
    let wav: Blob;
    const range = cutRange(selection, total);
    try {
      waveform.view.current?.pause();
      wav = await trimAudioToWav(audio, range.start, range.end);
    } catch (error) {
      console.error("Trim error:", error);
      notifyFailure(notify, "Ошибка обрезки", error);
      setTrimming(false);
      return;
    }
    try {
      await onTrimConfirm(wav, range.start, range.end);
    } finally {
      setTrimming(false);
      onClose();
    }
  };

  const busy = trimming || exporting;
  const closeUnlessCutting = () => {
    if (!trimming) onClose();
  };
  return (
    <Modal isOpen={audio !== null} onClose={closeUnlessCutting} size="xl" isCentered>
      <ModalOverlay bg="blackAlpha.700" backdropFilter="blur(4px)" />
      <ModalContent data-testid="trim-dialog" bg="bg.card" borderRadius="16px">
        <ModalHeader>Обрезка аудио</ModalHeader>
        <ModalCloseButton isDisabled={busy} />
        <ModalBody>
          <Box
            borderRadius="8px"
            bg="bg.base"
            border="1px solid"
            borderColor="line.base"
            p={2}
            minH="130px"
            position="relative"
          >
            <Box ref={setArea} data-testid="trim-waveform" />
            {!ready && (
              <Flex
                position="absolute"
                inset={2}
                h="120px"
                align="center"
                justify="center"
                gap={2}
                color="fg.muted"
              >
                <Spinner size="sm" />
                <Text fontSize="sm">Загрузка...</Text>
              </Flex>
            )}
          </Box>
          <Flex mt={4} align="center" justify="space-between" wrap="wrap" gap={3}>
            <TimeField
              label="Начало:"
              value={selection.start}
              accept={(text) => acceptedStart(text, selection)}
              onAccepted={changeStart}
            />
            <TimeField
              label="Конец:"
              value={selection.end}
              accept={(text) => acceptedEnd(text, selection)}
              onAccepted={changeEnd}
            />
            <Button
              size="sm"
              variant="outline"
              leftIcon={playing ? <StopIcon /> : <PlayIcon />}
              isDisabled={!ready}
              onClick={preview}
            >
              {playing ? "Стоп" : "Прослушать"}
            </Button>
          </Flex>
          <Text mt={3} textAlign="center" fontSize="sm" color="fg.muted" data-testid="trim-chosen">
            Выбрано: {formatTrimTime(selection.end - selection.start)} из {formatTrimTime(total)}
          </Text>
          <Text mt={1} textAlign="center" fontSize="xs" color="fg.muted">
            Перетащите маркеры на waveform для выбора фрагмента
          </Text>
        </ModalBody>
        <ModalFooter gap={2}>
          <Button variant="ghost" onClick={onClose} isDisabled={trimming}>
            Отмена
          </Button>
          <Button
            variant="outline"
            leftIcon={<DownloadIcon />}
            isDisabled={!canExport(selection, state)}
            isLoading={exporting}
            loadingText="Экспорт..."
            onClick={() => void exportClip()}
          >
            Экспорт фрагмента
          </Button>
          <Button
            colorScheme="purple"
            leftIcon={<ScissorsIcon />}
            isDisabled={!canCut(selection, state)}
            isLoading={trimming}
            loadingText="Обрезка..."
            onClick={() => (hasTranscript ? setConfirmingCut(true) : void cut())}
          >
            Обрезать
          </Button>
        </ModalFooter>
        <CutConfirmDialog
          isOpen={confirmingCut}
          onConfirm={() => void cut()}
          onCancel={() => setConfirmingCut(false)}
        />
      </ModalContent>
    </Modal>
  );
}
