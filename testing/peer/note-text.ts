// What the server derives from a note body: its title, tags, excerpt and content hash.
import { createHash } from "node:crypto";

export function titleOf(body: string): string {
  const first = body.split("\n", 1)[0] ?? "";
  return first.replace(/^\s*#{1,6}\s+/, "").trim();
}

export function tagsOf(body: string): string[] {
  const tags = new Set<string>();
  for (const match of body.matchAll(/(?:^|\s)#([\p{L}\p{N}_][\p{L}\p{N}_/-]*)/gu)) tags.add(match[1].toLowerCase());
  return [...tags].sort();
}

export function excerptOf(body: string): string {
  const rest = body.split("\n").slice(1).join(" ");
  return rest.replace(/[#*_`>[\]()]/g, "").replace(/\s+/g, " ").trim().slice(0, 200);
}

export function contentHash(body: string): string {
  return createHash("sha256").update(body).digest("hex");
}

/** The link key of a note title: NFC, white space collapsed, trimmed, lower case. */
export function noteLinkKey(text: string): string {
  return text.normalize("NFC").replace(/\s+/g, " ").trim().toLowerCase();
}
