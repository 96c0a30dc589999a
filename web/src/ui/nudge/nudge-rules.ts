import type { LocalNote } from "../../store/local-note";
import { nudgeSettings, type NudgeSettings } from "./nudge-settings";

export type NudgeDevice = "ios" | "android" | "desktop";
export type NudgeForm = "banner" | "sheet";

export interface NudgeContext {
  /** The `kind` of the page's sign-in service ("dev" for a plain browser's development sign-in). */
  readonly signInKind: string;
  /** True inside the desktop shell. */
  readonly inShell: boolean;
  readonly seen: (id: string) => boolean;
}

type NudgeNote = Pick<LocalNote, "serverId" | "ownerIsYou" | "trashed">;

/** Whether a note shared with the user in a plain browser suggests the app, once per note. */
export function shouldShowNudge(note: NudgeNote | null, context: NudgeContext): boolean {
  if (!note || context.signInKind !== "dev" || context.inShell) return false;
  if (note.serverId === null || note.serverId === "" || note.ownerIsYou || note.trashed) return false;
  return !context.seen(note.serverId);
}

/** The kind of device from the user agent and the touch points. */
export function nudgeDevice(userAgent: string, maxTouchPoints: number): NudgeDevice {
  if (/android/i.test(userAgent)) return "android";
  if (/iPhone|iPad|iPod/.test(userAgent) || (userAgent.includes("Macintosh") && maxTouchPoints > 1)) return "ios";
  return "desktop";
}

export function nudgeForm(device: NudgeDevice, compact: boolean): NudgeForm {
  return device === "desktop" && !compact ? "banner" : "sheet";
}

export interface AppLinks {
  readonly open: string;
  readonly store: string;
  readonly storeLabel: string;
}

/** The address that opens the note in the app, and where to get the app. */
export function appLinks(serverId: string, device: NudgeDevice, settings: NudgeSettings = nudgeSettings): AppLinks {
  const path = `note/${encodeURIComponent(serverId)}`;
  if (device === "ios") return { open: `orvu://${path}`, store: settings.appStoreUrl, storeLabel: "Get Orvu on the App Store" };
  if (device === "android") {
    const fallback = encodeURIComponent(settings.playStoreUrl);
    return {
      open: `intent://${path}#Intent;scheme=orvu;package=${settings.androidPackage};S.browser_fallback_url=${fallback};end`,
      store: settings.playStoreUrl,
      storeLabel: "Get Orvu on Google Play",
    };
  }
  return { open: `orvu://${path}`, store: downloadPage(settings), storeLabel: "Get Orvu" };
}

export function downloadPage(settings: NudgeSettings = nudgeSettings): string {
  return `${settings.siteOrigin}/download/`;
}
