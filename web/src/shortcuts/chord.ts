// Key chords: the one model behind every shortcut, its text form, CodeMirror's key names, and
// the chord a key press makes.

/** "mac" for macOS, "other" for every other system (Linux included). */
export type ShortcutPlatform = "mac" | "other";

const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ".split("");
const digits = "0123456789".split("");
/** The punctuation keys, in the order the menu keys name them. */
export const punctuationKeys = [",", ".", "/", ";", "'", "[", "]", "\\", "-", "=", "`"] as const;
export const arrowKeys = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"] as const;
const functionKeys = Array.from({ length: 12 }, (_, i) => `F${i + 1}`);

/** The 64 keys a chord can use. */
export const chordKeys: readonly string[] = [...letters, ...digits, ...punctuationKeys, "Enter", ...arrowKeys, ...functionKeys];
const chordKeySet = new Set(chordKeys);

export interface Chord {
  /** The primary modifier: Command on macOS, Ctrl elsewhere. */
  readonly mod: boolean;
  /** Control as a modifier of its own (macOS only). */
  readonly ctrl: boolean;
  readonly alt: boolean;
  readonly shift: boolean;
  readonly key: string;
}

export type ChordModifiers = Omit<Chord, "key">;

export function isChordKey(key: unknown): key is string {
  return typeof key === "string" && chordKeySet.has(key);
}

export function isFunctionKey(key: string): boolean {
  return /^F([1-9]|1[0-2])$/.test(key);
}

export function isArrowKey(key: string): boolean {
  return (arrowKeys as readonly string[]).includes(key);
}

export function chord(key: string, mods: Partial<ChordModifiers> = {}): Chord {
  return { mod: !!mods.mod, ctrl: !!mods.ctrl, alt: !!mods.alt, shift: !!mods.shift, key };
}

export function chordsEqual(a: Chord | null | undefined, b: Chord | null | undefined): boolean {
  return !!a && !!b && a.mod === b.mod && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift && a.key === b.key;
}

export function sameModifiers(a: ChordModifiers, b: ChordModifiers): boolean {
  return a.mod === b.mod && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift;
}

/** "Mod-Ctrl-Alt-Shift-K", with only the modifiers present. */
export function chordToString(c: Chord): string {
  return `${c.mod ? "Mod-" : ""}${c.ctrl ? "Ctrl-" : ""}${c.alt ? "Alt-" : ""}${c.shift ? "Shift-" : ""}${c.key}`;
}

const chordPattern = /^(Mod-)?(Ctrl-)?(Alt-)?(Shift-)?(.+)$/;

/** The chord of exactly the text form above, or null. */
export function parseChord(text: unknown): Chord | null {
  if (typeof text !== "string") return null;
  const match = chordPattern.exec(text);
  if (!match || !isChordKey(match[5])) return null;
  return { mod: !!match[1], ctrl: !!match[2], alt: !!match[3], shift: !!match[4], key: match[5] };
}

/** A CodeMirror key name ("Shift-Mod-k", "Cmd-Alt-[") as a chord for the platform, or null. */
export function parseKeyName(name: string, platform: ShortcutPlatform): Chord | null {
  const parts = name.split(/-(?!$)/);
  let key = parts.pop() ?? "";
  if (/^[a-z]$/i.test(key)) key = key.toUpperCase();
  if (!isChordKey(key)) return null;
  const mods = { mod: false, ctrl: false, alt: false, shift: false };
  const mac = platform === "mac";
  for (const part of parts) {
    switch (part.toLowerCase()) {
      case "mod":
        mods.mod = true;
        break;
      case "cmd":
      case "meta":
      case "m":
        if (!mac) return null;
        mods.mod = true;
        break;
      case "ctrl":
      case "control":
      case "c":
        if (mac) mods.ctrl = true;
        else mods.mod = true;
        break;
      case "alt":
      case "a":
        mods.alt = true;
        break;
      case "shift":
      case "s":
        mods.shift = true;
        break;
      default:
        return null;
    }
  }
  return { ...mods, key };
}

/** The CodeMirror key name of a chord, for the editor keymap. */
export function chordToCodeMirrorKey(c: Chord, platform: ShortcutPlatform): string {
  const mac = platform === "mac";
  const parts: string[] = [];
  if (mac && c.ctrl) parts.push("Ctrl");
  if (c.mod) parts.push(mac ? "Meta" : "Ctrl");
  if (c.alt) parts.push("Alt");
  if (c.shift) parts.push("Shift");
  parts.push(/^[A-Z]$/.test(c.key) ? c.key.toLowerCase() : c.key);
  return parts.join("-");
}

/** Why a chord cannot be a shortcut on the platform, or null when it can. */
export function chordValidity(c: Chord, platform: ShortcutPlatform): string | null {
  const mac = platform === "mac";
  if (c.ctrl && !mac) return "Control is a separate modifier on macOS only.";
  if (c.mod || (c.ctrl && mac) || isFunctionKey(c.key) || (c.alt && (c.key === "Enter" || isArrowKey(c.key)))) return null;
  return mac ? "Add ⌘ or ⌃ to the shortcut." : "Add Ctrl to the shortcut.";
}

/** The parts of a keyboard event that make a chord. */
export interface KeyEventLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
}

/** True while an input method composes text: the key belongs to it, not to a shortcut. */
export function isComposingEvent(event: Pick<KeyEventLike, "isComposing" | "keyCode">): boolean {
  return event.isComposing === true || event.keyCode === 229;
}

const modifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "CapsLock", "Fn"]);

const codeCharacters: Readonly<Record<string, string>> = {
  Comma: ",",
  Period: ".",
  Slash: "/",
  Semicolon: ";",
  Quote: "'",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Minus: "-",
  Equal: "=",
  Backquote: "`",
};

function eventKey(event: KeyEventLike): string | null {
  // A Latin letter names itself (so AZERTY's "a" on the Q key is A); anything else, a Cyrillic
  // letter included, goes by the key's position.
  if (/^[a-z]$/i.test(event.key)) return event.key.toUpperCase();
  const code = event.code;
  let match: RegExpExecArray | null;
  if ((match = /^Key([A-Z])$/.exec(code))) return match[1];
  if ((match = /^Digit([0-9])$/.exec(code))) return match[1];
  if (Object.hasOwn(codeCharacters, code)) return codeCharacters[code];
  if (code === "Enter" || isArrowKey(code) || isFunctionKey(code)) return code;
  if (code === "" && isChordKey(event.key) && !/^[a-z]$/.test(event.key)) return event.key;
  return null;
}

/** The chord a key press makes on the platform, or null (composition, a lone modifier, …). */
export function chordFromEvent(event: KeyEventLike, platform: ShortcutPlatform): Chord | null {
  if (isComposingEvent(event) || modifierKeys.has(event.key)) return null;
  const mac = platform === "mac";
  // Meta is the system's key off macOS (the Super key): never part of a shortcut here.
  if (!mac && event.metaKey) return null;
  const key = eventKey(event);
  if (!key) return null;
  return { mod: mac ? event.metaKey : event.ctrlKey, ctrl: mac && event.ctrlKey, alt: event.altKey, shift: event.shiftKey, key };
}
