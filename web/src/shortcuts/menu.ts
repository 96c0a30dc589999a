// The native menu's accelerators follow the main window's shortcut store.
import type { MenuKey, MenuKeyCombo, MenuShortcuts } from "../shell/bindings.ts";
import type { CommandResult } from "../shell/commands.ts";
import type { Chord, ShortcutPlatform } from "./chord.ts";
import { shortcutRegistry } from "./registry.ts";
import type { ShortcutSnapshot } from "./snapshot.ts";
import type { ShortcutStore } from "./store.ts";

const punctuationMenuKeys: Readonly<Record<string, MenuKey>> = {
  ",": "Comma",
  ".": "Period",
  "/": "Slash",
  ";": "Semicolon",
  "'": "Quote",
  "[": "BracketLeft",
  "]": "BracketRight",
  "\\": "Backslash",
  "-": "Minus",
  "=": "Equal",
  "`": "Backquote",
};

/** The menu's name for a chord's key; Enter and the arrows have none. */
export function menuKeyOf(key: string): MenuKey | null {
  if (/^[A-Z]$/.test(key)) return `Key${key}` as MenuKey;
  if (/^[0-9]$/.test(key)) return `Digit${key}` as MenuKey;
  if (/^F([1-9]|1[0-2])$/.test(key)) return key as MenuKey;
  return punctuationMenuKeys[key] ?? null;
}

function menuCombo(c: Chord | null, platform: ShortcutPlatform): MenuKeyCombo | null {
  const key = c ? menuKeyOf(c.key) : null;
  if (!c || !key) return null;
  return { primary: c.mod, ctrl: platform === "mac" && c.ctrl, alt: c.alt, shift: c.shift, key };
}

export function menuShortcutsFor(snapshot: ShortcutSnapshot): MenuShortcuts {
  const shortcuts: MenuShortcuts = { newNote: null, find: null, settings: null, toggleSidebar: null, exportNotes: null };
  for (const command of shortcutRegistry) {
    if (command.menu) shortcuts[command.menu] = menuCombo(snapshot.bindings[command.id] ?? null, snapshot.platform);
  }
  return shortcuts;
}

/** Only the main window of the shell owns the menu. */
export function shouldSyncMenuShortcuts(where: { inShell: boolean; web: boolean; settingsWindow: boolean }): boolean {
  return where.inShell && !where.web && !where.settingsWindow;
}

export type MenuShortcutSend = (shortcuts: MenuShortcuts) => Promise<CommandResult<null>>;

function warnMenuShortcuts(error: unknown): void {
  console.warn("menu shortcuts not applied; the menu shows the defaults", error);
}

/**
 * Sends the menu accelerators now and after every change. One send is in flight at a time; the
 * newest value waits behind it and older waiting values are skipped.
 */
export function syncMenuShortcuts(
  store: Pick<ShortcutStore, "get" | "subscribe">,
  send: MenuShortcutSend,
  onError: (error: unknown) => void = warnMenuShortcuts,
): () => void {
  let last: string | null = null;
  let inFlight = false;
  let waiting: MenuShortcuts | null = null;
  let stopped = false;
  const run = (value: MenuShortcuts) => {
    inFlight = true;
    let sent: Promise<CommandResult<null>>;
    try {
      sent = send(value);
    } catch (error) {
      sent = Promise.reject(error);
    }
    Promise.resolve(sent)
      .then(
        (result) => {
          if (result.status === "error") onError(result.error);
        },
        (error: unknown) => onError(error),
      )
      .finally(() => {
        inFlight = false;
        const next = waiting;
        waiting = null;
        if (next && !stopped) run(next);
      });
  };
  const update = () => {
    const value = menuShortcutsFor(store.get());
    const text = JSON.stringify(value);
    if (text === last) return;
    last = text;
    if (inFlight) waiting = value;
    else run(value);
  };
  update();
  const unsubscribe = store.subscribe(update);
  return () => {
    stopped = true;
    unsubscribe();
  };
}
