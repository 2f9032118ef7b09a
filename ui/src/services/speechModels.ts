// Speech models of the transcription service and what an hour of audio costs with each.
// The service uses only the models a request lists, in their order, the first one that covers
// the language it detects; a model that covers a few languages is therefore always followed by
// one that covers the rest, so that speech in any other language (Russian among them) is still
// transcribed.

export interface SpeechModel {
  id: string;
  label: string;
  /** US dollars per hour of audio. */
  pricePerHour: number;
  /** The model that transcribes languages this one does not cover. */
  fallback?: string;
}

export const SPEECH_MODELS: readonly SpeechModel[] = [
  { id: "universal-2", label: "Universal-2 (99 языков, дешевле)", pricePerHour: 0.15 },
  {
    id: "universal-3-pro",
    label: "Universal-3 Pro (выше точность, EN/ES/DE/FR/IT/PT; другие языки — Universal-2)",
    pricePerHour: 0.21,
    fallback: "universal-2",
  },
];

export const DEFAULT_SPEECH_MODEL = "universal-2";

/** The `speech_models` list of a request with this model: the model, then its fallbacks. */
export function speechModelsFor(modelId: string): string[] {
  const models: string[] = [];
  let id: string | undefined = modelId;
  while (id !== undefined && !models.includes(id)) {
    models.push(id);
    id = SPEECH_MODELS.find((model) => model.id === id)?.fallback;
  }
  return models;
}

/** Added to every model's hourly price when the service is asked to tell speakers apart. */
export const SPEAKER_LABELS_SURCHARGE_PER_HOUR = 0.02;

export function isKnownSpeechModel(id: string): boolean {
  return SPEECH_MODELS.some((model) => model.id === id);
}

/** US dollars per second of audio; an unknown model is priced as the first one. */
export function priceForModel(modelId: string, speakerLabels: boolean): number {
  const model = SPEECH_MODELS.find((m) => m.id === modelId) ?? SPEECH_MODELS[0]!;
  const perHour = model.pricePerHour + (speakerLabels ? SPEAKER_LABELS_SURCHARGE_PER_HOUR : 0);
  return perHour / 3600;
}
