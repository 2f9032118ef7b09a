// Runs the fake voiceprint service on its own, for tests driven from outside Node:
//   npx vite-node test-support/runFakeVoiceprintService.ts [port] [voices as JSON]
// Prints one JSON line {"url": …} once it listens; stops on SIGTERM or SIGINT.
import { startFakeVoiceprintService, type FakeVoice } from "./fakeVoiceprintService";

const [portText, voicesJson] = process.argv.slice(2).filter((arg) => arg !== "--");
const voices = voicesJson ? (JSON.parse(voicesJson) as FakeVoice[]) : [];
const service = await startFakeVoiceprintService({ voices }, Number(portText ?? 0));
console.log(JSON.stringify({ url: service.url }));
const stop = () => void service.close().then(() => process.exit(0));
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
