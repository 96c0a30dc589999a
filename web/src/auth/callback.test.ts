import { describe, expect, it } from "vitest";
import { parseAuthCallback, parseAuthCallbackFailure } from "./callback.ts";

describe("sign-in callback conversions", () => {
  it.each([
    { name: "code and state", input: { kind: "authCallback", code: "c", state: "s", iss: "https://id.example" }, expected: { state: "s", code: "c", iss: "https://id.example", error: null } },
    { name: "absent code and iss", input: { kind: "authCallback", state: "s" }, expected: { state: "s", code: null, iss: null, error: null } },
    { name: "null code and iss", input: { kind: "authCallback", state: "s", code: null, iss: null, extra: 1 }, expected: { state: "s", code: null, iss: null, error: null } },
    { name: "another kind", input: { kind: "openNote", noteId: "n", state: "s" }, expected: null },
    { name: "no state", input: { kind: "authCallback", code: "c" }, expected: null },
    { name: "a number for code", input: { kind: "authCallback", state: "s", code: 4 }, expected: null },
    { name: "not an object", input: "authCallback", expected: null },
  ])("deep link: $name", ({ input, expected }) => {
    expect(parseAuthCallback(input)).toEqual(expected);
  });

  it.each([
    { name: "error with state", input: { error: "access_denied", errorDescription: "Denied", state: "s", iss: null }, expected: { state: "s", code: null, iss: null, error: "access_denied" } },
    { name: "iss kept, description unused", input: { error: "e", errorDescription: 7, state: "s", iss: "https://id.example" }, expected: { state: "s", code: null, iss: "https://id.example", error: "e" } },
    { name: "absent iss", input: { error: "e", state: "s" }, expected: { state: "s", code: null, iss: null, error: "e" } },
    { name: "null state", input: { error: "e", state: null, iss: null }, expected: null },
    { name: "empty state", input: { error: "e", state: "" }, expected: null },
    { name: "no error", input: { state: "s" }, expected: null },
    { name: "null", input: null, expected: null },
  ])("failure event: $name", ({ input, expected }) => {
    expect(parseAuthCallbackFailure(input)).toEqual(expected);
  });
});
