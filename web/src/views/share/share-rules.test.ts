import { describe, expect, it } from "vitest";
import type { ShareLink } from "../../api/contract.ts";
import type { MenuItemEntry } from "../../ui/menu.tsx";
import { roleMenuEntries } from "./role-menu.tsx";
import {
  activeLinks,
  badAddressesText,
  historyNoteText,
  inviteAddresses,
  inviteUnavailable,
  linkRowText,
  linkSummaryText,
  shareHeaderText,
  shareLinkUrl,
  shownAddress,
  splitEmails,
  unsentTokens,
  webPageUrl,
} from "./share-rules.ts";

describe("splitEmails", () => {
  it.each([
    { name: "two addresses and a word being typed", text: "a@x.io, b@y.io word", emails: ["a@x.io", "b@y.io"], rest: "word" },
    { name: "the same address twice, once in capitals", text: "Cy@Example.com;cy@example.com ", emails: ["cy@example.com", "cy@example.com"], rest: "" },
    { name: "runs of separators leave no empty pieces", text: " ,; a@x.io\t\n;;", emails: ["a@x.io"], rest: "" },
    { name: "nothing typed", text: "", emails: [], rest: "" },
    { name: "only the rest", text: "half@", emails: [], rest: "half@" },
    { name: "the rest keeps its case", text: "a@x.io Bo@", emails: ["a@x.io"], rest: "Bo@" },
  ])("$name", ({ text, emails, rest }) => {
    expect(splitEmails(text)).toEqual({ emails, rest });
  });
});

describe("the invite form", () => {
  it.each([
    { name: "no tokens and a blank field", tokens: [], field: "  ", reason: "Add an email address first." },
    { name: "a typed address without tokens", tokens: [], field: "a@x.io", reason: null },
    { name: "a bad token", tokens: ["a@x.io", "word"], field: "", reason: "Fix the addresses marked below first." },
    { name: "good tokens", tokens: ["a@x.io"], field: "", reason: null },
  ])("$name: $reason", ({ tokens, field, reason }) => {
    expect(inviteUnavailable(tokens, field)).toBe(reason);
  });

  it.each([
    { tokens: ["a@x.io"], field: "B@y.io", addresses: ["a@x.io", "b@y.io"] },
    { tokens: ["a@x.io"], field: "a@x.io", addresses: ["a@x.io"] },
    { tokens: [], field: "", addresses: [] },
  ])("sends $addresses for $tokens and $field", ({ tokens, field, addresses }) => {
    expect(inviteAddresses(tokens, field)).toEqual(addresses);
  });

  it.each([
    { tokens: ["a@x.io"], text: null },
    { tokens: ["a@x.io", "word"], text: "Check this address: word" },
    { tokens: ["word", "a@x.io", "x@"], text: "Check these addresses: word, x@" },
  ])("names the bad addresses of $tokens", ({ tokens, text }) => {
    expect(badAddressesText(tokens)).toBe(text);
  });

  it.each([
    { name: "the first of three sent", tokens: ["a@x.io", "b@x.io", "c@x.io"], field: "", sent: ["a@x.io"], left: { tokens: ["b@x.io", "c@x.io"], field: "" } },
    { name: "the field's address sent", tokens: ["a@x.io"], field: "d@x.io", sent: ["a@x.io", "d@x.io"], left: { tokens: [], field: "" } },
    { name: "nothing sent", tokens: ["a@x.io"], field: "d@x.io", sent: [], left: { tokens: ["a@x.io"], field: "d@x.io" } },
  ])("a retry after $name sends the rest only", ({ tokens, field, sent, left }) => {
    expect(unsentTokens(tokens, field, sent)).toEqual(left);
  });
});

describe("the dialog's texts", () => {
  it.each([
    { people: 0, text: "Only you can open it. Invite people by email, or copy a link." },
    { people: 1, text: "1 person has access. Only people you invite can open it." },
    { people: 3, text: "3 people have access. Only people you invite can open it." },
  ])("header with $people people", ({ people, text }) => {
    expect(shareHeaderText(people)).toBe(text);
  });

  const summary = (versionCount: number, readableBy: ("owner" | "editor")[] = ["owner", "editor"]) => ({ versionCount, oldestVersionAt: null, readableBy });
  it.each([
    { name: "editor before the summary loads", role: "editor", summary: null, text: "Editors can also see this note’s earlier versions, including text deleted before they join." },
    { name: "commenter before the summary loads", role: "commenter", summary: null, text: null },
    { name: "editor with one version", role: "editor", summary: summary(1), text: "Editors can also see this note’s 1 earlier version, including text deleted before they join." },
    { name: "editor with five versions", role: "editor", summary: summary(5), text: "Editors can also see this note’s 5 earlier versions, including text deleted before they join." },
    { name: "editor with none", role: "editor", summary: summary(0), text: "Editors can also see this note’s earlier versions, including text deleted before they join." },
    { name: "viewer", role: "viewer", summary: summary(5), text: null },
    { name: "editor when editors may not read history", role: "editor", summary: summary(5, ["owner"]), text: null },
  ] as const)("history note for $name", ({ role, summary, text }) => {
    expect(historyNoteText(role, summary)).toBe(text);
  });

  it.each([
    { active: 0, text: "Expires in 30 days. Sign-in is required to comment or edit." },
    { active: 1, text: "Expires in 30 days. Sign-in is required to comment or edit. 1 link is active." },
    { active: 2, text: "Expires in 30 days. Sign-in is required to comment or edit. 2 links are active." },
  ])("link line with $active active", ({ active, text }) => {
    expect(linkSummaryText(active)).toBe(text);
  });
});

describe("links", () => {
  const now = Date.parse("2026-03-09T12:00:00Z");
  const link = (id: string, fields: Partial<ShareLink>): ShareLink => ({ id, role: "viewer", expiresAt: null, revokedAt: null, createdAt: "2026-03-01T10:00:00Z", ...fields });
  it("keeps the links not turned off and not expired", () => {
    const links = [
      link("open", {}),
      link("later", { expiresAt: "2026-03-10T00:00:00Z" }),
      link("expired", { expiresAt: "2026-03-09T11:59:59Z" }),
      link("at-now", { expiresAt: "2026-03-09T12:00:00Z" }),
      link("off", { revokedAt: "2026-03-05T00:00:00Z" }),
    ];
    expect(activeLinks(links, now).map((l) => l.id)).toEqual(["open", "later"]);
  });

  it.each([
    { name: "without an expiry", fields: {}, text: "Can view, created 1 mar" },
    { name: "with an expiry", fields: { role: "editor", expiresAt: "2026-03-31T10:00:00Z" }, text: "Can edit, created 1 mar, expires 31 mar" },
  ] as const)("lists a link $name", ({ fields, text }) => {
    expect(linkRowText(link("l", fields), (t) => (t.startsWith("2026-03-01") ? "1 Mar" : "31 Mar"))).toBe(text);
  });

  it.each([
    { base: "https://notes.example/api/v1", token: "abc123", url: "https://notes.example/s#abc123" },
    { base: "http://127.0.0.1:3000/", token: "a b/c#d", url: "http://127.0.0.1:3000/s#a%20b%2Fc%23d" },
  ])("share address for $base", ({ base, token, url }) => {
    expect(shareLinkUrl(base, token)).toBe(url);
  });

  it.each([
    { url: "https://pub.example/p/plan", link: "https://pub.example/p/plan", shown: "pub.example/p/plan" },
    { url: "http://127.0.0.1:3000/p/x", link: "http://127.0.0.1:3000/p/x", shown: "127.0.0.1:3000/p/x" },
    { url: "javascript:alert(1)", link: null, shown: "javascript:alert(1)" },
    { url: "ftp://files.example/p", link: null, shown: "files.example/p" },
    { url: "not a url", link: null, shown: "not a url" },
  ])("a published address $url is a link only for the web", ({ url, link, shown }) => {
    expect(webPageUrl(url)).toBe(link);
    expect(shownAddress(url)).toBe(shown);
  });
});

describe("RoleMenu's entries", () => {
  it.each([
    { name: "without remove", onRemove: undefined, removeLabel: undefined, tail: [] },
    { name: "with the default remove label", onRemove: () => {}, removeLabel: undefined, tail: ["—", "Remove access!"] },
    { name: "with a remove label", onRemove: () => {}, removeLabel: "Cancel invitation", tail: ["—", "Cancel invitation!"] },
  ])("one radio per role, in order, $name", ({ onRemove, removeLabel, tail }) => {
    const entries = roleMenuEntries({ role: "commenter", label: "Role", onChange: () => {}, onRemove, removeLabel });
    const shown = entries.map((e) =>
      e.kind === "separator" ? "—" : e.kind === "radio" ? `${e.label}|${e.description}|${e.icon}|${e.checked}` : `${e.label}${(e as MenuItemEntry).danger ? "!" : ""}`,
    );
    expect(shown).toEqual([
      "Can edit|Write, comment and share|pencil|false",
      "Can comment|Read and add comments, no edits|comment|true",
      "Can view|Read only|eye|false",
      ...tail,
    ]);
  });
});
