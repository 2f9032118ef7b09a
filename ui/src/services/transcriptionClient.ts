// Client of the transcription service's batch REST interface: upload, create a transcript,
// poll it to its end. Nothing is retried; the polling loop is the only loop. Every call is
// given the service's address and the user's key.
import { DEFAULT_SPEECH_MODEL, speechModelsFor } from "./speechModels";
import { transcriptText } from "./transcriptText";
import type {
  ServiceAccess,
  Transcript,
  TranscriptionOptions,
  TranscriptionProgress,
  TranscriptionResult,
} from "./transcriptTypes";

export const MISSING_API_KEY_MESSAGE =
  "API ключ AssemblyAI не настроен. Введите ключ в настройках приложения.";
export const POLL_INTERVAL_MS = 3000;
export const MAX_POLL_ATTEMPTS = 200;

function apiKeyOrFail(access: ServiceAccess): string {
  if (!access.apiKey) throw new Error(MISSING_API_KEY_MESSAGE);
  return access.apiKey;
}

function endpoint(access: ServiceAccess, path: string): string {
  return `${access.baseUrl}${path}`;
}

export async function uploadAudio(audio: Blob, access: ServiceAccess): Promise<string> {
  const headers: Record<string, string> = { authorization: apiKeyOrFail(access) };
  if (audio.type) headers["content-type"] = audio.type;
  const response = await fetch(endpoint(access, "/v2/upload"), {
    method: "POST",
    headers,
    body: audio,
  });
  if (!response.ok) {
    const body = await response.text();
    console.error("AssemblyAI upload error:", response.status, body);
    throw new Error(`Upload failed: ${response.status} ${response.statusText} ${body}`);
  }
  const answer = (await response.json()) as { upload_url: string };
  return answer.upload_url;
}

/** The creation request's JSON body; its field order is part of the contract. */
export function transcriptRequestBody(uploadUrl: string, options: TranscriptionOptions = {}) {
  const body: Record<string, unknown> = {
    audio_url: uploadUrl,
    speaker_labels: options.speakerLabels ?? false,
    speech_models: speechModelsFor(options.speechModel ?? DEFAULT_SPEECH_MODEL),
  };
  if (options.languageCode) body.language_code = options.languageCode;
  else if (options.languageDetection ?? true) body.language_detection = true;
  return body;
}

export async function requestTranscript(
  uploadUrl: string,
  options: TranscriptionOptions & ServiceAccess,
): Promise<string> {
  const key = apiKeyOrFail(options);
  const body = JSON.stringify(transcriptRequestBody(uploadUrl, options));
  const response = await fetch(endpoint(options, "/v2/transcript"), {
    method: "POST",
    headers: { authorization: key, "content-type": "application/json" },
    body,
  });
  if (!response.ok) {
    const text = await response.text();
    console.error("AssemblyAI transcript error:", response.status, text, "request:", body);
    throw new Error(
      `Transcription request failed: ${response.status} ${response.statusText} ${text}`,
    );
  }
  const answer = (await response.json()) as { id: string };
  return answer.id;
}

export async function getTranscript(id: string, access: ServiceAccess): Promise<Transcript> {
  const key = apiKeyOrFail(access);
  const response = await fetch(endpoint(access, `/v2/transcript/${encodeURIComponent(id)}`), {
    headers: { authorization: key },
  });
  if (!response.ok) throw new Error(`Failed to get transcription: ${response.statusText}`);
  return (await response.json()) as Transcript;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Reads the transcript until it is completed or failed, at most 200 times, 3 s apart. */
export async function waitForTranscript(
  id: string,
  access: ServiceAccess,
  onStatus?: (status: string) => void,
): Promise<Transcript> {
  for (let attempt = 1; attempt <= MAX_POLL_ATTEMPTS; attempt++) {
    const transcript = await getTranscript(id, access);
    onStatus?.(transcript.status);
    if (transcript.status === "completed") return transcript;
    if (transcript.status === "error") throw new Error(`Transcription failed: ${transcript.error}`);
    if (attempt < MAX_POLL_ATTEMPTS) await pause(POLL_INTERVAL_MS);
  }
  throw new Error("Transcription timed out");
}

export async function transcribe(
  audio: Blob,
  options: TranscriptionOptions & ServiceAccess,
  onProgress?: (progress: TranscriptionProgress) => void,
): Promise<TranscriptionResult> {
  onProgress?.({ stage: "uploading", status: "processing" });
  const uploadUrl = await uploadAudio(audio, options);
  onProgress?.({ stage: "transcribing", status: "queued" });
  const id = await requestTranscript(uploadUrl, options);
  const raw = await waitForTranscript(id, options, (status) =>
    onProgress?.({ stage: "transcribing", status }),
  );
  return { text: transcriptText(raw, options.speakerLabels ?? false), raw };
}
