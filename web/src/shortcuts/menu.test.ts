import { afterEach, describe, expect, it, vi } from "vitest";
import type { MenuShortcuts } from "../shell/bindings.ts";
import type { CommandResult } from "../shell/commands.ts";
import { parseChord } from "./chord.ts";
import { menuKeyOf, menuShortcutsFor, shouldSyncMenuShortcuts, syncMenuShortcuts } from "./menu.ts";
import { ShortcutStore } from "./store.ts";

afterEach(() => vi.restoreAllMocks());

const relay = { post: () => {}, on: () => () => {} };
const storeOf = (platform: "mac" | "other" = "other") => new ShortcutStore({ platform, web: false, relay, storage: null });
const c = (text: string) => parseChord(text)!;

describe("menu accelerators", () => {
  it("follow the store's chords", () => {
    const store = storeOf("mac");
    expect(menuShortcutsFor(store.get())).toEqual({
      newNote: { primary: true, ctrl: false, alt: false, shift: false, key: "KeyN" },
      find: { primary: true, ctrl: false, alt: false, shift: false, key: "KeyF" },
      settings: { primary: true, ctrl: false, alt: false, shift: false, key: "Comma" },
      toggleSidebar: { primary: true, ctrl: true, alt: false, shift: false, key: "KeyS" },
      exportNotes: null,
    });
    store.set({ search: c("Mod-Alt-Enter"), exportNotes: c("Mod-Shift-`"), sidebar: null });
    expect(menuShortcutsFor(store.get())).toMatchObject({ find: null, toggleSidebar: null, exportNotes: { primary: true, shift: true, key: "Backquote" } });
    expect(menuShortcutsFor(storeOf("other").get()).toggleSidebar).toEqual({ primary: true, ctrl: false, alt: false, shift: true, key: "Digit1" });
    expect(["\\", "F12", "Q", "ArrowUp"].map(menuKeyOf)).toEqual(["Backslash", "F12", "KeyQ", null]);
  });

  it("are sent only by the shell's main window outside web mode", () => {
    expect(shouldSyncMenuShortcuts({ inShell: true, web: false, settingsWindow: false })).toBe(true);
    expect(shouldSyncMenuShortcuts({ inShell: true, web: false, settingsWindow: true })).toBe(false);
    expect(shouldSyncMenuShortcuts({ inShell: true, web: true, settingsWindow: false })).toBe(false);
    expect(shouldSyncMenuShortcuts({ inShell: false, web: false, settingsWindow: false })).toBe(false);
  });
});

describe("syncMenuShortcuts", () => {
  function controlledSend() {
    const sends: { value: MenuShortcuts; settle: (result: CommandResult<null> | Error) => void }[] = [];
    const send = vi.fn(
      (value: MenuShortcuts) =>
        new Promise<CommandResult<null>>((resolve, reject) => sends.push({ value, settle: (r) => (r instanceof Error ? reject(r) : resolve(r)) })),
    );
    return { send, sends };
  }
  const ok: CommandResult<null> = { status: "ok", data: null };
  const flush = () => new Promise<void>((resolve) => queueMicrotask(resolve)).then(() => Promise.resolve());

  it("sends at once, then only the newest of the changes made during a send", async () => {
    const store = storeOf();
    const { send, sends } = controlledSend();
    const stop = syncMenuShortcuts(store, send);
    expect(send).toHaveBeenCalledTimes(1);
    store.set({ search: c("Mod-Alt-1") });
    store.set({ search: c("Mod-Alt-2") });
    store.set({ search: c("Mod-Alt-3") });
    expect(send).toHaveBeenCalledTimes(1);
    sends[0].settle(ok);
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(2));
    expect(sends[1].value.find).toMatchObject({ key: "Digit3", alt: true });
    sends[1].settle(ok);
    await flush();
    // A change that leaves the menu as it is sends nothing.
    store.set({ pin: c("Mod-Alt-P") });
    await flush();
    expect(send).toHaveBeenCalledTimes(2);
    stop();
    store.set({ search: c("Mod-Alt-4") });
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("passes an error result, a rejection and a throw to onError, whose default warns", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = storeOf();
    const refusal = { kind: "invalidInput", message: "Duplicate shortcut." } as const;
    const answers: (() => Promise<CommandResult<null>>)[] = [
      async () => ({ status: "error", error: refusal }),
      async () => {
        throw new Error("rejected");
      },
      () => {
        throw new Error("thrown");
      },
    ];
    const send = vi.fn(() => answers.shift()!());
    syncMenuShortcuts(store, send);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(1));
    store.set({ search: c("Mod-Alt-1") });
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(2));
    store.set({ search: c("Mod-Alt-2") });
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(3));
    expect(warn.mock.calls.map((call) => call[0])).toEqual(Array(3).fill("menu shortcuts not applied; the menu shows the defaults"));
    expect(warn.mock.calls.map((call) => (call[1] as { message: string }).message)).toEqual(["Duplicate shortcut.", "rejected", "thrown"]);
  });
});
