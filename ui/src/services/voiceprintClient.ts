// Client of the voiceprint service behind the maker's server: making a voiceprint from a short
// clip, and finding known voiceprints in a recording. Both are multipart POSTs without other
// headers (the runtime sets the form's boundary); nothing is retried.
import type { IdentificationAnswer } from "./speakerMatching";

export interface ReferenceVoiceprint {
  /** The speaker's name in the directory; the answer's `match` and confidence keys use it. */
  label: string;
  voiceprint: string;
}

/** The maker's server that carries the voiceprint service; "" is the page's own origin. */
export interface MakerServer {
  baseUrl: string;
}

function endpoint(server: MakerServer, operation: "voiceprint" | "identify"): string {
  return `${server.baseUrl}/api/pyannote/${operation}`;
}

async function postForm(url: string, form: FormData, failure: string): Promise<unknown> {
  const response = await fetch(url, { method: "POST", body: form });
  if (!response.ok) {
    const text = await response.text().catch(() => "");
    throw new Error(`${failure}: ${response.status} ${text}`);
  }
  return response.json();
}

/** The opaque voiceprint of the voice in the clip (a WAV file). */
export async function createVoiceprint(clip: Blob, server: MakerServer): Promise<string> {
  const form = new FormData();
  form.append("audio", clip, "clip.wav");
  const answer = (await postForm(
    endpoint(server, "voiceprint"),
    form,
    "voiceprint proxy failed",
  )) as {
    voiceprint?: unknown;
  } | null;
  if (typeof answer?.voiceprint !== "string" || answer.voiceprint === "") {
    throw new Error("voiceprint proxy failed: the answer holds no voiceprint");
  }
  return answer.voiceprint;
}

/** Which stretches of the audio (sent as stored, whatever its format) match which reference. */
export async function identifySpeakers(
  audio: Blob,
  references: ReferenceVoiceprint[],
  server: MakerServer,
): Promise<IdentificationAnswer> {
  const form = new FormData();
  // The form part keeps the audio's own type; the proxy reads the file name only as a hint.
  form.append("audio", audio, "audio.wav");
  form.append("voiceprints", JSON.stringify(references));
  const answer = await postForm(endpoint(server, "identify"), form, "identify proxy failed");
  return typeof answer === "object" && answer !== null ? (answer as IdentificationAnswer) : {};
}
