// Who this window and its co-editors are in the shared document: the presence record, its
// colours, and the check every remote record passes before anything shows it.
import { CollabPresenceUser } from "../api/contract.ts";
import { presenceColor } from "../theme/catalogue.ts";
import type { Appearance } from "../theme/editor-themes.ts";
import { designTokens } from "../theme/tokens.ts";

export type PresenceKind = "human" | "agent";

/** A presence record as published under the presence field `user`, plus the label colour. */
export interface PresenceUser {
  name: string;
  color: string;
  colorLight: string;
  labelColor: string;
  kind: PresenceKind;
  id?: string;
}

/** A remote presence record that passed `checkedPresenceUser`. */
export interface CheckedPresenceUser {
  name: string;
  id?: string;
  kind: PresenceKind;
  color: string;
  colorLight: string;
}

const fnvOffset = 2166136261;
const fnvPrime = 16777619;

/**
 * 32-bit FNV-1a over the UTF-16 code units in signed arithmetic, without its sign. The empty
 * text keeps the offset basis as it is (above the signed range), so its colour index stays 5.
 */
export function fnv1a(text: string): number {
  if (text.length === 0) return fnvOffset;
  let hash = fnvOffset | 0;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, fnvPrime);
  }
  return Math.abs(hash);
}

const sixDigits = /^#[0-9a-fA-F]{6}$/;
const sixOrEightDigits = /^#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

/** The selection tint of a caret colour: 22 % opacity of a six-digit colour, else the colour itself. */
export function colorLight(color: string): string {
  return sixDigits.test(color) ? `${color}${Math.round(0.22 * 255).toString(16)}` : color;
}

export function presenceUser(
  name: string,
  index: number,
  options: { appearance?: Appearance; kind?: PresenceKind; id?: string } = {},
): PresenceUser {
  const appearance = options.appearance ?? "light";
  const kind = options.kind ?? "human";
  let color: string;
  let labelColor: string;
  if (kind === "agent") {
    const { agent, labelOnDark, labelOnLight } = designTokens.presence;
    color = appearance === "dark" ? agent.onDark : agent.onLight;
    labelColor = appearance === "dark" ? labelOnDark : labelOnLight;
  } else {
    const picked = presenceColor(Math.abs(index), appearance);
    color = picked.color;
    labelColor = picked.label;
  }
  const user: PresenceUser = { name, color, colorLight: colorLight(color), labelColor, kind };
  if (options.id !== undefined) user.id = options.id;
  return user;
}

const RemoteUser = CollabPresenceUser.partial({ id: true, kind: true });

/**
 * A remote `user` record made safe to show: the binding writes `color` and `colorLight` into
 * inline styles, so anything but a plain hexadecimal colour is replaced by the colour of the
 * record's id (`fallbackId` when it has none, else its name). Answers null for a record that is
 * not a presence user at all.
 */
export function checkedPresenceUser(raw: unknown, appearance: Appearance = "light", fallbackId?: string): CheckedPresenceUser | null {
  const parsed = RemoteUser.safeParse(raw);
  if (!parsed.success) return null;
  const { name, id } = parsed.data;
  const kind: PresenceKind = parsed.data.kind === "agent" ? "agent" : "human";
  const fallback = presenceUser(name, fnv1a(id ?? fallbackId ?? name), { appearance, kind });
  const color = parsed.data.color !== undefined && sixOrEightDigits.test(parsed.data.color) ? parsed.data.color : fallback.color;
  const light = parsed.data.colorLight;
  const user: CheckedPresenceUser = { name, kind, color, colorLight: light !== undefined && sixOrEightDigits.test(light) ? light : colorLight(color) };
  if (id !== undefined) user.id = id;
  return user;
}
