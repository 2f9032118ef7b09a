import { describe, expect, it, vi } from "vitest";
import { handleLiveMessage, liveSessionUrl, type LiveSessionCallbacks } from "./liveSession";

function recorded() {
  const calls: [string, unknown][] = [];
  const callbacks: LiveSessionCallbacks = {
    onPartial: (text) => calls.push(["partial", text]),
    onFinal: (turn) => calls.push(["final", turn]),
    onError: (error) => calls.push(["error", error.message]),
    onTerminated: () => calls.push(["terminated", null]),
  };
  return { calls, callbacks };
}

describe("messages of the streaming service", () => {
  const words = [{ text: "Привет", start: 0, end: 400, confidence: 0.9 }];
  it.each<[string, unknown, [string, unknown][]]>([
    [
      "a turn in progress",
      { type: "Turn", transcript: "Приве", end_of_turn: false },
      [["partial", "Приве"]],
    ],
    [
      "a finished turn with its words",
      { type: "Turn", transcript: "Привет", end_of_turn: true, words },
      [["final", { text: "Привет", words, formatted: false }]],
    ],
    [
      "a finished turn without words",
      { type: "Turn", transcript: "Привет", end_of_turn: true },
      [["final", { text: "Привет", words: [], formatted: false }]],
    ],
    [
      "the formatted final of a numbered turn",
      {
        type: "Turn",
        turn_order: 3,
        turn_is_formatted: true,
        transcript: "Да.",
        end_of_turn: true,
      },
      [["final", { text: "Да.", words: [], formatted: true, turnOrder: 3 }]],
    ],
    [
      "end_of_turn that is not true",
      { type: "Turn", transcript: "да", end_of_turn: "true" },
      [["partial", "да"]],
    ],
    ["Error with error", { type: "Error", error: "Invalid token" }, [["error", "Invalid token"]]],
    [
      "error with message only",
      { type: "error", message: "Too many sessions" },
      [["error", "Too many sessions"]],
    ],
    ["error with neither", { type: "error" }, [["error", "Ошибка стриминга"]]],
    ["Begin", { type: "Begin", id: "s1", expires_at: 1 }, []],
    ["Termination", { type: "Termination", audio_duration_seconds: 1 }, [["terminated", null]]],
    ["not JSON", "Привет", []],
    ["JSON that is no object", "42", []],
  ])("%s", (_name, message, expected) => {
    const { calls, callbacks } = recorded();
    handleLiveMessage(typeof message === "string" ? message : JSON.stringify(message), callbacks);
    expect(calls).toEqual(expected);
  });

  it("ignores binary messages and tolerates absent callbacks", () => {
    const onPartial = vi.fn();
    handleLiveMessage(new ArrayBuffer(4), { onPartial });
    handleLiveMessage(JSON.stringify({ type: "Turn", transcript: "x", end_of_turn: true }), {});
    expect(onPartial).not.toHaveBeenCalled();
  });
});

it("puts the token and the parameters into the socket's address in their order", () => {
  expect(liveSessionUrl("wss://streaming.example/", "a b&c", "whisper-rt")).toBe(
    "wss://streaming.example/v3/ws?token=a%20b%26c&speech_model=whisper-rt" +
      "&sample_rate=16000&encoding=pcm_s16le&format_turns=true",
  );
});
