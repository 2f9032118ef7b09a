// Runs the fake transcription service on its own, for tests driven from outside Node:
//   npx vite-node test-support/runFakeTranscriptionService.ts [port] [api key]
// Prints one JSON line {"url": …, "apiKey": …} once it listens; stops on SIGTERM or SIGINT.
import { startFakeTranscriptionService } from "./fakeTranscriptionService";

const [portText, apiKey] = process.argv.slice(2).filter((arg) => arg !== "--");
const service = await startFakeTranscriptionService({ apiKey }, Number(portText ?? 0));
console.log(JSON.stringify({ url: service.url, apiKey: service.apiKey }));
const stop = () => void service.close().then(() => process.exit(0));
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
