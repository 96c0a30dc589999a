import { describe, expect, it } from "vitest";
import { base64Url, constantTimeEqual } from "./pkce.ts";

describe("constantTimeEqual", () => {
  it.each([
    { a: "abc", b: "abc", equal: true },
    { a: "", b: "", equal: true },
    { a: "abc", b: "abd", equal: false },
    { a: "abc", b: "xbc", equal: false },
    { a: "abc", b: "abcd", equal: false },
    { a: "abc", b: "ab", equal: false },
    // One UTF-16 unit apart inside a surrogate pair.
    { a: "😀", b: "😁", equal: false },
  ])("$a vs $b → $equal", ({ a, b, equal }) => {
    expect(constantTimeEqual(a, b)).toBe(equal);
  });
});

describe("base64Url", () => {
  it("replaces + and / and drops the padding", () => {
    expect(base64Url(new Uint8Array([0xfb, 0xff]))).toBe("-_8");
    expect(base64Url(new Uint8Array([]))).toBe("");
  });
});
