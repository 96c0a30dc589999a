function platformText(): string {
  if (typeof navigator === "undefined") return "";
  return navigator.platform || navigator.userAgent || "";
}

/** True when the page runs on a Mac, iPhone or iPad. */
export function detectMac(text: string = platformText()): boolean {
  return /Mac|iPhone|iPad/.test(text);
}

export const isMac: boolean = detectMac();

/** The key cap of the primary modifier. */
export const modKeyLabel: string = isMac ? "⌘" : "Ctrl";
