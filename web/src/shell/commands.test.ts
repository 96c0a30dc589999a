import { afterEach, describe, expect, it, vi } from "vitest";
import type { DeepLink } from "./bindings.ts";
import { getAppInfo, browserAppInfo } from "./app-info.ts";
import { IpcFailure, shellCommands, unwrapCommand } from "./commands.ts";
import { subscribeShellEvents } from "./events.ts";
import { openExternal } from "./external.ts";
import { sessionTokenStore } from "./session-token-store.ts";
import { installFakeShell } from "./test-support.ts";
import { showCurrentWindow } from "./window.ts";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const note = (noteId: string): DeepLink => ({ kind: "openNote", noteId });

describe("command results", () => {
  const ipcError = { kind: "secureStorageDenied", message: "The keyring refused access." };
  const cases: { name: string; answer: () => unknown; expected: unknown }[] = [
    { name: "a resolved value is ok", answer: () => "token-1", expected: { status: "ok", data: "token-1" } },
    { name: "an IpcError is an error result", answer: () => Promise.reject(ipcError), expected: { status: "error", error: ipcError } },
    {
      name: "a plain-text refusal is an error result that keeps the text",
      answer: () => Promise.reject("Command session_token_get not allowed by ACL"),
      expected: { status: "error", error: { message: "", cause: "Command session_token_get not allowed by ACL" } },
    },
    {
      name: "an object that is not an IpcError is kept as the cause",
      answer: () => Promise.reject({ kind: "elsewhere", message: "x" }),
      expected: { status: "error", error: { message: "", cause: { kind: "elsewhere", message: "x" } } },
    },
  ];
  it.each(cases)("$name", async ({ answer, expected }) => {
    const shell = installFakeShell();
    shell.handle("session_token_get", answer);
    expect(await shellCommands.sessionTokenGet()).toEqual(expected);
  });

  it("lets an Error of the bridge itself propagate unchanged", async () => {
    const shell = installFakeShell();
    const broken = new Error("the shell gave no answer");
    shell.handle("app_info", () => Promise.reject(broken));
    await expect(shellCommands.appInfo()).rejects.toBe(broken);
  });

  it("sends the arguments under the shell's keys", async () => {
    const shell = installFakeShell();
    shell.handle("save_export", () => true);
    expect(await shellCommands.saveExport("notes.zip", [1, 2])).toEqual({ status: "ok", data: true });
    expect(shell.calls).toEqual([{ command: "save_export", args: { fileName: "notes.zip", bytes: [1, 2] } }]);
  });

  it("reads the shell flag at every call, and sends nothing outside the shell", async () => {
    const shell = installFakeShell();
    shell.handle("app_info", () => browserAppInfo);
    expect((await shellCommands.appInfo()).status).toBe("ok");
    shell.setFlag(false);
    await expect(shellCommands.appInfo()).rejects.toThrow(Error);
    expect(shell.calls.map((c) => c.command)).toEqual(["app_info"]);
    shell.setFlag(true);
    expect((await shellCommands.appInfo()).status).toBe("ok");
  });

  it("unwraps to the data or throws an IpcFailure", () => {
    expect(unwrapCommand({ status: "ok", data: 3 })).toBe(3);
    const failure = (() => {
      try {
        unwrapCommand({ status: "error", error: { kind: "invalidInput", message: "Not a URL." } });
      } catch (error) {
        return error;
      }
    })();
    expect(failure).toBeInstanceOf(IpcFailure);
    expect(failure).toMatchObject({ name: "IpcFailure", kind: "invalidInput", message: "Not a URL." });
    const refusal = new IpcFailure({ message: "", cause: "Command x not allowed by ACL" });
    expect([refusal.message, refusal.kind, refusal.cause]).toEqual(["", undefined, "Command x not allowed by ACL"]);
  });
});

describe("outside the shell", () => {
  it("sends nothing and uses the browser's stand-ins", async () => {
    vi.stubGlobal("window", {});
    vi.stubGlobal("location", { search: "?platform=windows" });
    expect(await sessionTokenStore.get()).toBeNull();
    await sessionTokenStore.set("t");
    await sessionTokenStore.clear();
    await showCurrentWindow();
    const stop = await subscribeShellEvents({ onMenuAction: () => {}, onDeepLink: () => {} });
    stop();
    expect(await getAppInfo()).toMatchObject({ platform: "windows", windowChrome: { titleBar: "custom", settings: "inApp" } });
    expect(browserAppInfo.apiBaseUrl).toBe("http://127.0.0.1:3000/");
  });
});

describe("inside the shell", () => {
  it("session token store unwraps, so a refusal throws the shell's kind", async () => {
    const shell = installFakeShell();
    shell.handle("session_token_get", () => Promise.reject({ kind: "secureStorageUnavailable", message: "No keyring." }));
    shell.handle("session_token_set", () => null);
    await expect(sessionTokenStore.get()).rejects.toMatchObject({ name: "IpcFailure", kind: "secureStorageUnavailable" });
    await sessionTokenStore.set("secret");
    expect(shell.calls.at(-1)).toEqual({ command: "session_token_set", args: { token: "secret" } });
  });

  it("openExternal answers whether the URL was handed on", async () => {
    const shell = installFakeShell();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    shell.handle("open_external", (args) => {
      if (args?.url === "https://refused.example/") return Promise.reject({ kind: "invalidInput", message: "Refused." });
      if (args?.url === "https://broken.example/") return Promise.reject(new Error("gone"));
      return null;
    });
    const answers = [];
    for (const url of ["HTTPS://example.com/", "mailto:a@example.com", "ftp://example.com/", "https://refused.example/", "https://broken.example/"]) {
      answers.push(await openExternal(url));
    }
    expect(answers).toEqual([true, false, false, false, false]);
    expect(shell.calls.map((c) => c.args?.url)).toEqual(["HTTPS://example.com/", "https://refused.example/", "https://broken.example/"]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual(["open_external refused the URL (invalidInput)", "open_external failed"]);
  });
});

describe("subscribeShellEvents", () => {
  const handlers = () => ({ onMenuAction: vi.fn(), onDeepLink: vi.fn(), onAuthCallbackFailed: vi.fn() });

  it("listens before draining: a link that comes between arrives once, later ones as events", async () => {
    const shell = installFakeShell();
    shell.deepLink(note("1"));
    // This link arrives once the listeners are in place, just before the drain is answered.
    shell.beforeDrain = () => shell.deepLink(note("2"));
    const h = handlers();
    const stop = await subscribeShellEvents(h);
    shell.deepLink(note("3"));
    shell.fire("menu-action-triggered", "find");
    shell.fire("auth-callback-failed", { error: "access_denied", errorDescription: null, state: "s", iss: null });
    expect(h.onDeepLink.mock.calls.map((c) => c[0].noteId)).toEqual(["1", "2", "3"]);
    expect(h.onMenuAction.mock.calls).toEqual([["find"]]);
    expect(h.onAuthCallbackFailed).toHaveBeenCalledTimes(1);
    stop();
    expect(shell.listenerCount()).toBe(0);
  });

  it("hands every drained link on even when the handler fails on one", async () => {
    const shell = installFakeShell();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.deepLink(note("1"));
    shell.deepLink(note("2"));
    const seen: string[] = [];
    await subscribeShellEvents({
      onMenuAction: () => {},
      onDeepLink: (link) => {
        if (link.kind === "openNote" && link.noteId === "1") throw new Error("view broke");
        seen.push(link.kind === "openNote" ? link.noteId : "");
      },
    });
    expect(seen).toEqual(["2"]);
    expect(error).toHaveBeenCalledTimes(1);
    expect(shell.listenerCount()).toBe(2);
  });

  it("ends the listeners it registered when a listen or the drain fails", async () => {
    const shell = installFakeShell();
    shell.failListen("deep-link-received", "Command plugin:event|listen not allowed by ACL");
    await expect(subscribeShellEvents(handlers())).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    await vi.waitFor(() => expect(shell.listenerCount()).toBe(0));

    shell.handle("take_pending_deep_links", () => Promise.reject({ kind: "internal", message: "inbox broken" }));
    await expect(subscribeShellEvents(handlers())).rejects.toBeInstanceOf(IpcFailure);
    await vi.waitFor(() => expect(shell.listenerCount()).toBe(0));

    // A subscription after the failures hears each event once.
    shell.handle("take_pending_deep_links", () => []);
    const h = handlers();
    await subscribeShellEvents(h);
    shell.fire("menu-action-triggered", "newNote");
    expect(h.onMenuAction).toHaveBeenCalledTimes(1);
  });
});
