// Runs the transcription service's official client (the `assemblyai` package) through the flows
// Orvane relies on, against the addresses it is given, and prints what the client saw as one
// JSON line. A process of its own, so that the test's throw-away certificate can be trusted
// through NODE_EXTRA_CA_CERTS while certificate checks stay on.
//   node test-support/officialClientFlows.mjs '{"apiKey", "baseUrl", "streamingBaseUrl",
//                                               "websocketUrl", "audioFile"}'
import { readFile } from "node:fs/promises";
import { setTimeout as sleep } from "node:timers/promises";
import { AssemblyAI } from "assemblyai";

const settings = JSON.parse(process.argv[2]);
const client = new AssemblyAI({
  apiKey: settings.apiKey,
  baseUrl: settings.baseUrl,
  streamingBaseUrl: settings.streamingBaseUrl,
});
const seen = {};

// Upload, then a transcript with speaker labels, polled until it ends.
const uploadUrl = await client.files.upload(await readFile(settings.audioFile));
const transcript = await client.transcripts.transcribe(
  {
    audio: uploadUrl,
    speaker_labels: true,
    speech_models: ["universal-3-pro", "universal-2"],
    language_detection: true,
  },
  { pollingInterval: 50 },
);
seen.batch = {
  uploadUrl,
  status: transcript.status,
  speechModelUsed: transcript.speech_model_used,
  languageCode: transcript.language_code,
  utterances: transcript.utterances?.map((utterance) => ({
    speaker: utterance.speaker,
    text: utterance.text,
    confidence: utterance.confidence,
    words: utterance.words.map((word) => word.text),
  })),
};

// A streaming session: a temporary token, audio, and the documented end on close().
const token = await client.streaming.createTemporaryToken({ expires_in_seconds: 60 });
const transcriber = client.streaming.transcriber({
  token,
  sampleRate: 16000,
  formatTurns: true,
  speechModel: "whisper-rt",
  websocketBaseUrl: settings.websocketUrl,
});
const events = [];
transcriber.on("open", () => events.push(["open"]));
transcriber.on("turn", (turn) =>
  events.push([
    "turn",
    turn.turn_order,
    turn.end_of_turn ? "end" : "partial",
    turn.turn_is_formatted ? "formatted" : "plain",
    turn.transcript,
  ]),
);
transcriber.on("error", (error) => events.push(["error", error.message]));
await transcriber.connect();
for (let chunk = 0; chunk < 5; chunk++) {
  transcriber.sendAudio(new ArrayBuffer(3200));
  await sleep(20);
}
await transcriber.close();
events.push(["closed"]);
seen.streaming = events;

// A token the service did not issue: the session is refused with an error and its code.
const refused = client.streaming.transcriber({
  token: "not-issued",
  sampleRate: 16000,
  websocketBaseUrl: settings.websocketUrl,
  maxConnectionRetries: 0,
});
seen.refused = await refused.connect().then(
  () => null,
  (error) => ({ message: error.message, code: error.code }),
);

console.log(JSON.stringify(seen));
