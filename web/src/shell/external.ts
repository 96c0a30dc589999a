// Links out of the app and the clipboard, with the browser's fallbacks.
import { inShell } from "./bridge.ts";
import { shellCommands } from "./commands.ts";

/** True for the addresses the page may hand on: http and https, in any letter case. */
export function isWebAddress(url: string): boolean {
  return /^https?:\/\//i.test(url);
}

/** Hands a web address to the system browser (or a new tab); true when it was handed on. */
export async function openExternal(url: string): Promise<boolean> {
  if (!isWebAddress(url)) return false;
  if (!inShell()) return openInNewTab(url);
  try {
    const result = await shellCommands.openExternal(url);
    if (result.status === "ok") return true;
    console.warn(`open_external refused the URL (${result.error.kind ?? "refused by the bridge"})`);
    return false;
  } catch (error) {
    console.warn("open_external failed", error);
    return false;
  }
}

/** Opens a new tab that cannot reach back to this page. */
export function openInNewTab(url: string): boolean {
  try {
    const opened = window.open(url, "_blank");
    if (opened) {
      opened.opener = null;
      return true;
    }
    // A blocked pop-up: a link the user could have clicked still opens.
    const link = document.createElement("a");
    link.href = url;
    link.target = "_blank";
    link.rel = "noopener noreferrer";
    link.click();
    return true;
  } catch (error) {
    console.warn("opening a tab failed", error);
    return false;
  }
}

/** Puts the text on the clipboard, with the old copy command where the Clipboard API fails;
 *  answers whether either way copied it. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.top = "0";
    area.style.left = "0";
    area.style.opacity = "0";
    document.body.append(area);
    try {
      area.select();
      return document.execCommand("copy");
    } catch {
      return false;
    } finally {
      area.remove();
    }
  }
}

/**
 * Puts a text that is still on its way on the clipboard. Call it within the user's gesture: the
 * clipboard is claimed at once and filled when the text arrives, where a copy begun after the
 * wait would be refused for want of a gesture. Answers whether it copied; a failure of `text`
 * itself rejects.
 */
export async function copyTextWhenReady(text: Promise<string>): Promise<boolean> {
  let claimed: Promise<void> | null = null;
  try {
    if (typeof ClipboardItem !== "undefined" && typeof navigator.clipboard?.write === "function") {
      const blob = text.then((value) => new Blob([value], { type: "text/plain" }));
      claimed = navigator.clipboard.write([new ClipboardItem({ "text/plain": blob })]);
      // Settled below, or dropped when `text` fails: never an unhandled rejection.
      claimed.catch(() => undefined);
    }
  } catch {
    claimed = null;
  }
  const value = await text;
  if (claimed) {
    try {
      await claimed;
      return true;
    } catch {
      // Refused: the ordinary ways may still get it there.
    }
  }
  return copyText(value);
}
