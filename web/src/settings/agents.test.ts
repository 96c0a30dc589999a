import { describe, expect, it } from "vitest";
import { ApiError, NetworkError } from "../api/errors.ts";
import { appChips, appErrorText, appOrigin, keyChips, keyErrorText, mcpAddress } from "./agents.ts";

const builtIn = "https://mcp.orvunotes.app/mcp";

describe("mcpAddress", () => {
  it.each([
    { name: "the built-in server uses the built-in endpoint", api: "https://api.orvunotes.app/", isDefaultServer: true, configured: builtIn, expected: builtIn },
    { name: "a built-in endpoint that is no web address is not used", api: "https://api.orvunotes.app/", isDefaultServer: true, configured: "mailto:x@y", expected: "https://mcp.orvunotes.app/mcp" },
    { name: "an api. host becomes mcp.", api: "https://api.notes.example.org/v1/", isDefaultServer: false, configured: builtIn, expected: "https://mcp.notes.example.org/mcp" },
    { name: "an api. host keeps its scheme and port", api: "http://api.local:8080", isDefaultServer: false, configured: builtIn, expected: "http://mcp.local:8080/mcp" },
    { name: "local development: 3000 becomes 3001", api: "http://localhost:3000/", isDefaultServer: false, configured: builtIn, expected: "http://localhost:3001/mcp" },
    { name: "local development by address", api: "http://127.0.0.1:3000", isDefaultServer: false, configured: builtIn, expected: "http://127.0.0.1:3001/mcp" },
    { name: "another local port is just the origin", api: "http://127.0.0.1:4100/", isDefaultServer: false, configured: builtIn, expected: "http://127.0.0.1:4100/mcp" },
    { name: "any other server: its origin", api: "https://notes.example.org/api/", isDefaultServer: false, configured: builtIn, expected: "https://notes.example.org/mcp" },
    { name: "a host that only contains api.", api: "https://myapi.example.org", isDefaultServer: false, configured: builtIn, expected: "https://myapi.example.org/mcp" },
  ])("$name", ({ api, isDefaultServer, configured, expected }) => {
    expect(mcpAddress(api, { configured, isDefaultServer })).toBe(expected);
  });
});

const problem = (status: number, detail = `refused ${status}`) => new ApiError(status, { type: "about:blank", title: "t", status, detail } as never);

describe("error texts", () => {
  it.each([
    { name: "offline", error: new NetworkError(new TypeError("x")), key: "You’re offline. Connect to manage API keys.", app: "You’re offline. Connect to manage connected apps." },
    { name: "403", error: problem(403), key: "Your session doesn’t allow managing API keys.", app: "Your session doesn’t allow managing connected apps." },
    { name: "404", error: problem(404, "gone"), key: "gone", app: "Connected apps can’t be managed on this server yet." },
    { name: "another refusal", error: problem(422, "Name too long"), key: "Name too long", app: "Name too long" },
    { name: "not an error object", error: "boom", key: "Something went wrong. Try again.", app: "Something went wrong. Try again." },
    { name: "a plain error", error: new Error("internal"), key: "Something went wrong. Try again.", app: "Something went wrong. Try again." },
  ])("$name", ({ error, key, app }) => {
    expect(keyErrorText(error)).toBe(key);
    expect(appErrorText(error)).toBe(app);
  });
});

describe("chips and hosts", () => {
  it.each([
    { scopes: ["notes:read"], key: ["Read", "No delete!"], app: ["Read"] },
    { scopes: ["sharing:manage", "notes:delete", "notes:read"], key: ["Read", "Delete", "Sharing"], app: ["Read", "Delete", "Sharing"] },
    { scopes: ["mcp:tools", "notes:write"], key: ["Create and edit", "No delete!"], app: ["Create and edit"] },
  ])("$scopes", ({ scopes, key, app }) => {
    expect(keyChips(scopes).map((c) => c.label + (c.refused ? "!" : ""))).toEqual(key);
    expect(appChips(scopes).map((c) => c.label)).toEqual(app);
  });

  it.each([
    { name: "verified with a host", app: { verified: true, host: "agent.example" }, expected: { host: "agent.example" } },
    { name: "verified without a host is not called unverified", app: { verified: true, host: null }, expected: null },
    { name: "unverified even with a host", app: { verified: false, host: "agent.example" }, expected: { unverified: true } },
    { name: "unverified without a host", app: { verified: false, host: null }, expected: { unverified: true } },
  ])("$name", ({ app, expected }) => expect(appOrigin(app)).toEqual(expected));
});
