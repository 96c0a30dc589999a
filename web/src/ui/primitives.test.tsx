// The pure primitives and the markup of the small components, rendered to text in Node.
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { Avatar, avatarColor, PeopleStack } from "./avatar";
import { Icon } from "./icon";
import { icons } from "./icons";
import { initials } from "./initials";
import { Kbd } from "./kbd";
import { placeMenu } from "./menu-placement";
import { detectMac } from "./platform";
import { formatList } from "./format-list";

describe("initials", () => {
  it.each([
    { name: "three words with blanks", input: "  ada   byron\tlovelace ", expected: "AL" },
    { name: "one word", input: "grace", expected: "G" },
    { name: "blanks only", input: " \t\n ", expected: "?" },
    { name: "empty", input: "", expected: "?" },
    // The first code point, not half of a surrogate pair.
    { name: "an emoji first", input: "🦊 Fox", expected: "🦊F" },
    { name: "a letter outside the basic plane", input: "𝒜da", expected: "𝒜" },
    { name: "upper-casing that lengthens", input: "ßeta", expected: "SS" },
  ])("$name", ({ input, expected }) => {
    expect(initials(input)).toBe(expected);
  });
});

describe("avatar colour", () => {
  it.each([
    ["#abc", "#abc"],
    ["#AbCd", "#AbCd"],
    ["#1f5fd1", "#1f5fd1"],
    ["#1f5fd1cc", "#1f5fd1cc"],
    ["#12345", undefined],
    ["red", undefined],
    ["#fff;background:url(https://x.example/)", undefined],
    ["var(--accent-default)", undefined],
    ["#fff\n", undefined],
    [undefined, undefined],
  ] as const)("%j → %j", (input, expected) => {
    expect(avatarColor(input)).toBe(expected);
  });

  it("sets only a hexadecimal colour into the styles, else keeps the colour class", () => {
    const taken = renderToStaticMarkup(<Avatar person={{ name: "Ada", id: "u1", color: "#1f5fd1" }} />);
    expect(taken).toContain('style="--c:#1f5fd1"');
    const refused = renderToStaticMarkup(<Avatar person={{ name: "Ada", id: "u1", color: "red;--x:url(a)" }} />);
    expect(refused).not.toContain("style=");
    expect(refused).toMatch(/class="av c-[a-z]+"/);
  });

  it("marks agents and live people, and hides itself from assistive technology", () => {
    const agent = renderToStaticMarkup(<Avatar person={{ name: "Helper", kind: "agent", live: true }} size="sm" />);
    expect(agent).toMatch(/^<span class="av sm live agent" title="Helper" aria-hidden="true"><svg/);
    expect(renderToStaticMarkup(<Avatar person={{ name: "ada lovelace" }} />)).toContain(">AL</span>");
  });
});

describe("people stack", () => {
  const people = ["Ada", "Grace", "Alan", "Edsger", "Barbara"].map((name) => ({ name, id: name.toLowerCase() }));
  it("shows three avatars and a badge for the others", () => {
    const html = renderToStaticMarkup(<PeopleStack people={people} />);
    expect(html.match(/class="av /g)?.length).toBe(4);
    expect(html).toContain('<span class="av more" aria-hidden="true">+2</span>');
    expect(html).toContain('aria-label="Shared with Ada, Grace, Alan, Edsger, and Barbara"');
  });
  it("has no badge for three and nothing for none", () => {
    expect(renderToStaticMarkup(<PeopleStack people={people.slice(0, 3)} label="Here" />)).not.toContain("more");
    expect(renderToStaticMarkup(<PeopleStack people={[]} />)).toBe("");
  });
});

describe("icon", () => {
  it("holds 91 drawings", () => {
    expect(Object.keys(icons)).toHaveLength(91);
    for (const [name, markup] of Object.entries(icons)) expect(markup, name).toMatch(/^<(path|rect|circle|ellipse)\b/);
  });
  it("is named only with a label", () => {
    const hidden = renderToStaticMarkup(<Icon name="search" size="sm" className="x" />);
    expect(hidden).toMatch(/^<svg viewBox="0 0 24 24" focusable="false" class="i sm x"/);
    expect(hidden).toContain('aria-hidden="true"');
    const named = renderToStaticMarkup(<Icon name="search" label="Search" />);
    expect(named).toContain('class="i"');
    expect(named).toContain('role="img" aria-label="Search"');
    expect(renderToStaticMarkup(<Icon name="nothing-like-this" />)).toMatch(/><\/svg>$/);
    expect(renderToStaticMarkup(<Icon name="toString" />)).toMatch(/><\/svg>$/);
  });
});

describe("key caps, lists and platform", () => {
  it("renders one kbd per key and the label after a no-break space", () => {
    expect(renderToStaticMarkup(<Kbd keys={["Ctrl", "K"]} label="Search" />)).toBe(
      '<span class="kbd"><kbd>Ctrl</kbd><kbd>K</kbd><span>\u00a0Search</span></span>',
    );
  });
  it("joins names as an English list", () => {
    expect(formatList(["A"])).toBe("A");
    expect(formatList(["A", "B"])).toBe("A and B");
  });
  it.each([
    ["MacIntel", true],
    ["iPhone", true],
    ["iPad", true],
    ["Linux x86_64", false],
    ["Win32", false],
  ] as const)("%s is a Mac: %s", (platform, expected) => {
    expect(detectMac(platform)).toBe(expected);
  });
});

describe("menu placement", () => {
  const viewport = { width: 1000, height: 700 };
  const menu = { width: 200, height: 300 };
  const at = (left: number, top: number, width = 40, height = 30) => ({ left, top, right: left + width, bottom: top + height });
  it.each([
    { name: "end: its right edge under the anchor's", anchor: at(500, 100), align: "end", expected: { left: 340, top: 134 } },
    { name: "start: its left edge under the anchor's", anchor: at(500, 100), align: "start", expected: { left: 500, top: 134 } },
    { name: "near the right edge stays 8 px inside", anchor: at(980, 100), align: "start", expected: { left: 792, top: 134 } },
    { name: "near the left edge stays 8 px inside", anchor: at(0, 100), align: "end", expected: { left: 8, top: 134 } },
    { name: "too low opens above", anchor: at(500, 600), align: "end", expected: { left: 340, top: 296 } },
    { name: "too tall for above starts 8 px below the top", anchor: at(500, 200, 40, 300), align: "end", expected: { left: 340, top: 8 } },
  ] as const)("$name", ({ anchor, align, expected }) => {
    expect(placeMenu(anchor, menu, viewport, align)).toEqual(expected);
  });
});
