import { describe, expect, it } from "vitest";
import { collabSocketUrl } from "./socket-url.ts";

describe("collabSocketUrl", () => {
  it.each([
    { base: "https://notes.example.com/api/v1?x=1#f", url: "wss://notes.example.com/collab" },
    { base: "http://127.0.0.1:3000", url: "ws://127.0.0.1:3000/collab" },
    { base: "http://localhost:3000/", url: "ws://localhost:3000/collab" },
    { base: "https://notes.example.com:8443/deep/path/", url: "wss://notes.example.com:8443/collab" },
    { base: "orvu-app://localhost/api", url: "ws://localhost/collab" },
  ])("$base → $url", ({ base, url }) => expect(collabSocketUrl(base)).toBe(url));
});
