// Checking an image's web address and putting Markdown image syntax at each selection.
import { EditorSelection, type StateCommand } from "@codemirror/state";

export type ImageUrlCheck =
  | { ok: true; url: string; secure: boolean }
  | { ok: false; reason: "empty" | "invalid" | "unsupported" };

export const imageUrlLimit = 4096;
export const imageAltLimit = 1000;

// eslint-disable-next-line no-control-regex
const controls = /[\u0000-\u001f\u007f]/u;
const shape = /^[a-z]+:\/\/[^\s/?#\\]+(?:[/?#][^\\]*)?$/iu;
const escapes: Record<string, string> = { " ": "%20", "(": "%28", ")": "%29", "<": "%3C", ">": "%3E" };

export function checkImageUrl(text: string): ImageUrlCheck {
  const address = text.trim();
  if (address === "") return { ok: false, reason: "empty" };
  if (controls.test(address)) return { ok: false, reason: "invalid" };
  if (!/^https?:\/\//iu.test(address)) return { ok: false, reason: "unsupported" };
  if (address.length > imageUrlLimit || !shape.test(address)) return { ok: false, reason: "invalid" };
  const colon = address.indexOf(":");
  const url = address.slice(0, colon).toLowerCase() + address.slice(colon).replace(/[ ()<>]/gu, (ch) => escapes[ch]!);
  return { ok: true, url, secure: url.startsWith("https:") };
}

/** Cuts by code point so a cut never leaves half a surrogate pair. */
function cut(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let end = limit;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return text.slice(0, end);
}

export function imageAltText(text: string): string {
  return cut(text.replace(/\s+/gu, " ").trim(), imageAltLimit).replace(/[\\[\]]/gu, (ch) => `\\${ch}`);
}

/** Replaces every selection with the image; not handled when the address fails its check or the
 *  editor is read-only. A typed description is escaped like a selected one. */
export function insertImageCommand(image: { url: string; alt: string }): StateCommand {
  return ({ state, dispatch }) => {
    const check = checkImageUrl(image.url);
    if (!check.ok || state.readOnly) return false;
    const typed = imageAltText(image.alt);
    const spec = state.changeByRange((range) => {
      const alt = typed !== "" ? typed : imageAltText(state.sliceDoc(range.from, range.to));
      const text = `![${alt}](${check.url})`;
      return { changes: { from: range.from, to: range.to, insert: text }, range: EditorSelection.cursor(range.from + text.length) };
    });
    dispatch(state.update(spec, { scrollIntoView: true, userEvent: "input" }));
    return true;
  };
}
