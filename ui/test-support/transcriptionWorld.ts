// A library in a temporary folder with the local fakes of the transcription and voiceprint
// services over real HTTP, and the online services as the window's stores reach them: the tests
// of the stores that transcribe and identify speakers run over it.
import type { RecordingEntry } from "../src/library";
import { addSpend } from "../src/services/spend";
import { transcribe } from "../src/services/transcriptionClient";
import { identifySpeakers } from "../src/services/voiceprintClient";
import type { Toast } from "../src/state/notices";
import type { TranscriptionSessionServices } from "../src/state/transcription/sessionServices";
import {
  startFakeTranscriptionService,
  type FakeOutcome,
  type FakeTranscriptionService,
} from "./fakeTranscriptionService";
import { startFakeVoiceprintService, type FakeVoiceprintService } from "./fakeVoiceprintService";
import { openLibraryWorld, type LibraryWorld } from "./library/libraryWorld";
import { MemoryStorage } from "./memoryStorage";

export const MODEL = "universal-2";
export const savedAt = new Date(2026, 4, 26, 13, 34, 20);
export const transcriptOfFake =
  "[00:00] Speaker A:\nДобрый день, начнём созвон.\n\n[00:07] Speaker B:\nДа, я вас хорошо слышу.";

export type OnlineServices = Pick<
  TranscriptionSessionServices,
  "transcribe" | "identifySpeakers" | "speechModel" | "addSpend" | "now"
>;

export interface TranscriptionWorld {
  world: LibraryWorld;
  transcription: FakeTranscriptionService;
  voiceprints: FakeVoiceprintService;
  storage: MemoryStorage;
  /** Every toast shown, in order. */
  toasts: Toast[];
  online: OnlineServices;
  /** Writes the speaker directory: each name with its voiceprint or none. */
  speakersWith(...voiceprintsOf: [string, string | null][]): void;
  /** A list entry whose audio is written into its folder. */
  listEntry(id: string, audioName?: string): RecordingEntry;
  /** The recording's stored speaker identification. */
  meta(id: string): Record<string, unknown>;
  close(): Promise<void>;
}

function defaultWithDuration(bytes = 0): FakeOutcome {
  return {
    status: "completed",
    text: "Добрый день, начнём созвон. Да, я вас хорошо слышу.",
    utterances: [
      { speaker: "A", start: 0, end: 6400, text: "Добрый день, начнём созвон." },
      { speaker: "B", start: 7200, end: 11_800, text: "Да, я вас хорошо слышу." },
    ],
    language_code: "ru",
    audio_duration: bytes > 0 ? 1800 : null,
  };
}

/** `outcome` tells the transcripts' outcome; undefined gives the default transcript. */
export async function openTranscriptionWorld(
  outcome: () => FakeOutcome | undefined,
): Promise<TranscriptionWorld> {
  const world = await openLibraryWorld();
  const transcription = await startFakeTranscriptionService({
    processingReads: 0,
    outcome: (_creation, upload) => outcome() ?? defaultWithDuration(upload?.bytes.length),
  });
  const voiceprints = await startFakeVoiceprintService({
    voices: [
      {
        diarizationSpeaker: "SPEAKER_00",
        segments: [{ start: 0, end: 6.4 }],
        voiceprint: "vp-anna",
        confidence: 91,
      },
      {
        diarizationSpeaker: "SPEAKER_01",
        segments: [{ start: 7.2, end: 11.8 }],
        voiceprint: "vp-boris",
        confidence: 55,
      },
    ],
  });
  const storage = new MemoryStorage();
  return {
    world,
    transcription,
    voiceprints,
    storage,
    toasts: [],
    online: {
      transcribe: (audio, options, onProgress) =>
        transcribe(
          audio,
          { ...options, baseUrl: transcription.url, apiKey: transcription.apiKey },
          onProgress,
        ),
      identifySpeakers: (audio, references) =>
        identifySpeakers(audio, references, { baseUrl: voiceprints.url }),
      speechModel: () => MODEL,
      addSpend: (amount) => void addSpend(storage, amount),
      now: () => savedAt,
    },
    speakersWith(...voiceprintsOf) {
      world.write(
        "speakers.json",
        JSON.stringify({
          speakers: voiceprintsOf.map(([name, voiceprint]) => ({
            name,
            role: "",
            company: "",
            voiceprint,
            enrollmentCandidates: [],
            appearances: 1,
          })),
        }),
      );
    },
    listEntry(id, audioName = "audio.m4a") {
      world.write(`${id}/${audioName}`, "recorded call bytes");
      return {
        id,
        timestamp: id,
        createdTime: 0,
        audioDuration: 12,
        audio: { id: audioName, name: audioName, path: "", mimeType: "", size: 19, createdTime: 0 },
      };
    },
    meta: (id) => JSON.parse(world.read(`${id}/speakers.meta.json`)) as Record<string, unknown>,
    async close() {
      await transcription.close();
      await voiceprints.close();
      await world.close();
    },
  };
}
