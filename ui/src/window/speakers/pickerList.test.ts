import { describe, expect, it } from "vitest";
import { addableName, enterChoice, filterByName } from "./pickerList";

const names = ["Анна", "Анна Петрова", "Борис"];
const pick = (search: string) => {
  const filtered = filterByName(names, (name) => name, search);
  return { filtered, enter: enterChoice(filtered, addableName(search, names)) };
};

describe("picker search", () => {
  it.each([
    ["анна", ["Анна", "Анна Петрова"], null],
    ["бор", ["Борис"], { choose: "Борис" }],
    ["  Вера ", [], { add: "Вера" }],
    ["петрова", ["Анна Петрова"], { choose: "Анна Петрова" }],
    ["   ", [], null],
  ])("%j lists %j and Enter gives %j", (search, listed, enter) => {
    expect(pick(search)).toEqual({ filtered: listed, enter });
  });
});
