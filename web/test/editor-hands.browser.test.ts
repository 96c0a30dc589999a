// The editor under a person's hands, in the app in Chromium against the peer: every key and
// click here is a real input event, and the note must hold exactly what was typed.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { fireShellEvent, installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;

const fence = "`".repeat(3);
const blocksNote = [
  "# Rendered",
  "The area $x^2+y^2$ of it.",
  "",
  "$$",
  "a+b",
  "c+d",
  "$$",
  "",
  "## Flow",
  `${fence}mermaid`,
  "graph TD",
  "A-->B",
  fence,
  "Below the diagram.",
].join("\n");

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  peer.control.act({ op: "create", as: "ada", body: "# Garden\nbeans and peas" });
  peer.control.act({ op: "create", as: "ada", body: "# Scratch\n" });
  peer.control.act({ op: "create", as: "ada", body: blocksNote });
  peer.control.act({ op: "create", as: "ada", body: "# Links\n" });
  peer.control.act({ op: "create", as: "ada", body: "# Fences\n" });
  peer.control.act({ op: "create", as: "ada", body: "# Short styles\nthe target word here" });
  peer.control.act({ op: "create", as: "ada", body: `# Long styles\nthe target word here\n${"Some ordinary words in a line of the note.\n".repeat(3000)}` });
  for (let i = 0; i < 40; i++) peer.control.act({ op: "create", as: "bo", body: `# Bo ${i}\nsome words ${i}` });
  context = await harness.browser.newContext();
  await installFakeShell(context, { apiBaseUrl: peer.url });
  page = await harness.open("/", { context });
  await signInThroughPeer(page, peer);
  await page.locator("#pane-list [role=option]").nth(1).waitFor();
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

const editor = () => page.locator("#pane-editor");
const content = () => page.locator("#pane-editor .cm-content");
/** The open editor's text, read from its view. */
const doc = () => page.evaluate(() => (document.querySelector("#pane-editor .cm-content") as any).cmTile.root.view.state.doc.toString() as string);

/** The open editor's caret. */
const head = () => page.evaluate(() => (document.querySelector("#pane-editor .cm-content") as any).cmTile.root.view.state.selection.main.head as number);

/** Opens the note titled `title` and replaces its text by `body` (typed), the caret at its end. */
async function openScratch(title: string): Promise<void> {
  await page.locator("#pane-list [role=option]", { hasText: title }).first().click();
  await expect.poll(() => editor().getAttribute("aria-label")).toBe(`Editor: ${title}`);
  await content().click();
  await page.keyboard.press("Control+End");
}

describe("typing a table row by row", () => {
  it("keeps every typed row in the table's text, in order, and a paragraph after it", async () => {
    await openScratch("Scratch");
    const rows = ["| Item | Cost | Status |", "| --- | ---: | --- |", "| Pen | 2 | ok |", "| Ink | 10 | low |"];
    const widgets = () => editor().locator(".cm-md-table-widget").count();
    for (const row of rows) {
      await page.keyboard.type(row);
      // The table the user is typing stays text, also on the line its line break opened.
      expect(await widgets()).toBe(0);
      await page.keyboard.press("Enter");
      expect(await widgets()).toBe(0);
    }
    await page.keyboard.press("Enter");
    await page.keyboard.type("After the table.");
    expect(await doc()).toBe(`# Scratch\n${rows.join("\n")}\n\nAfter the table.`);
    // Typed past, it shows as a table.
    await expect.poll(widgets).toBe(1);
  });
});

describe("clicks and arrows on rendered formulas and diagrams", () => {
  const at = (text: string) => blocksNote.indexOf(text);
  const caretLine = async () => blocksNote.slice(0, await head()).split("\n").length;
  const lineOf = (text: string) => blocksNote.slice(0, at(text)).split("\n").length;
  /** A key as a person presses it: the next one comes after the page has drawn. */
  const press = async (key: string) => {
    await page.keyboard.press(key);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  };
  const below = async () => {
    // The caret on the line below the diagram, away from every block.
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Home");
    expect(await caretLine()).toBe(lineOf("Below"));
  };

  const clicks = [
    { name: "an inline formula", selector: ".cm-md-math-inline", from: at("x^2"), to: at("$ of") },
    { name: "a display formula", selector: ".cm-md-math-display", from: at("a+b"), to: at("c+d") + 3 },
    { name: "a diagram", selector: ".cm-md-diagram", from: at("graph TD"), to: at("A-->B") + 5 },
  ];
  it.each(clicks)("a click on $name puts the caret into its source, which shows", async ({ selector, from, to }) => {
    await openScratch("Rendered");
    await page.keyboard.press("Control+Home");
    const rendered = editor().locator(selector);
    await rendered.first().waitFor();
    const count = await rendered.count();
    await rendered.first().click();
    const caret = await head();
    expect(caret).toBeGreaterThanOrEqual(from);
    expect(caret).toBeLessThanOrEqual(to);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
    if (selector === ".cm-md-math-inline") await expect.poll(() => rendered.count()).toBe(count - 1);
    else await expect.poll(() => editor().locator(".cm-line", { hasText: selector === ".cm-md-diagram" ? "graph TD" : "a+b" }).count()).toBe(1);
  });

  it("Up from below a diagram walks its source line by line, and Down walks back", async () => {
    await openScratch("Rendered");
    await below();
    const up: number[] = [];
    for (let i = 0; i < 4; i++) {
      await press("ArrowUp");
      up.push(await caretLine());
    }
    expect(up).toEqual([lineOf(fence + "\nBelow"), lineOf("A-->B"), lineOf("graph TD"), lineOf(`${fence}mermaid`)]);
    await press("ArrowUp");
    expect(await caretLine()).toBe(lineOf("## Flow"));
    const down: number[] = [];
    for (let i = 0; i < 3; i++) {
      await press("ArrowDown");
      down.push(await caretLine());
    }
    expect(down).toEqual([lineOf(`${fence}mermaid`), lineOf("graph TD"), lineOf("A-->B")]);
  });

  it("Down from above a display formula enters its source, and so does Up from below it", async () => {
    await openScratch("Rendered");
    await page.keyboard.press("Control+Home");
    const down: number[] = [];
    for (let i = 0; i < 4; i++) {
      await press("ArrowDown");
      down.push(await caretLine());
    }
    expect(down).toEqual([2, 3, lineOf("$$\na+b"), lineOf("a+b")]);
    // From the heading below it, over the blank line between.
    await editor().locator(".cm-line", { hasText: "Flow" }).click();
    const up: number[] = [];
    while (up.length < 8 && (up.at(-1) ?? 99) > 3) {
      await press("ArrowUp");
      up.push(await caretLine());
    }
    expect(up.filter((line) => line >= lineOf("$$\na+b") && line <= lineOf("$$\n\n## Flow"))).toEqual([7, 6, 5, 4]);
  });
});

describe("Return in the note-link picker", () => {
  const picker = () => page.locator(".cm-tooltip.cm-md-picker li[aria-selected]", { hasText: "Garden" });
  // Each walk starts on an empty line; Return must pick, and what is typed next follows the link.
  const walks: { name: string; walk: () => Promise<void> }[] = [
    { name: "typed at once, before the options arrive", walk: () => page.keyboard.type("[[Gar") },
    {
      name: "as soon as the highlighted option shows",
      walk: async () => {
        await page.keyboard.type("[[Gar");
        await picker().waitFor();
      },
    },
    {
      name: "right after one more letter, while the options are asked for again",
      walk: async () => {
        await page.keyboard.type("[[Ga");
        await picker().waitFor();
        await page.keyboard.type("r");
      },
    },
  ];
  it.each(walks)("picks the highlighted note when pressed $name", async ({ walk }) => {
    await openScratch("Links");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("# Links\n");
    await walk();
    await page.keyboard.press("Enter");
    await page.keyboard.type(" next");
    await expect.poll(doc).toBe("# Links\n[[Garden]] next");
  });

  it("is a line break when no options come, with the keys typed meanwhile after it", async () => {
    await openScratch("Links");
    await page.keyboard.press("Control+a");
    // No one is called that: the mention picker is asked and offers nothing.
    await page.keyboard.type("# Links\nwrite to @zq\nnext");
    await expect.poll(doc).toBe("# Links\nwrite to @zq\nnext");
  });
});

describe("a closing fence typed after an indented code line", () => {
  it("moves to the opening fence's indentation and closes the block", async () => {
    await openScratch("Fences");
    await page.keyboard.press("Control+a");
    await page.keyboard.type(`# Fences\n${fence}\n    code\n${fence}\nafter`);
    await expect.poll(doc).toBe(`# Fences\n${fence}\n    code\n${fence}\nafter`);
    await expect.poll(() => editor().locator(".cm-line.cm-md-codeblock").count()).toBe(3);
  });
});

describe("new notes in a burst right after sign-in", () => {
  it("each New Note makes and opens its note, and what is typed after each lands in that note", async () => {
    const fresh = await harness.browser.newContext();
    try {
      await installFakeShell(fresh, { apiBaseUrl: peer.url });
      const other = await harness.open("/", { context: fresh });
      // Bo's notes are still arriving as the first pull runs.
      await signInThroughPeer(other, peer, "bo");
      // The menu's New Note as the shell reports it, each followed by typing at once.
      const newNote = () => fireShellEvent(other, "menu-action-triggered", "newNote");
      await newNote();
      await other.keyboard.type("First");
      await newNote();
      await newNote();
      await other.keyboard.type("Third");
      const shown = () => other.evaluate(() => (document.querySelector("#pane-editor .cm-content") as any).cmTile.root.view.state.doc.toString() as string);
      expect(await shown()).toBe("Third");
      await expect.poll(() => other.locator("#pane-list [role=option][aria-selected=true] .cell-title").innerText()).toBe("Third");
      const made = () => peer.control.notes().notes.map((n) => n.body).filter((body) => !body.startsWith("#"));
      await expect.poll(() => made().sort(), { timeout: 30_000 }).toEqual(["", "First", "Third"]);
    } finally {
      await fresh.close();
    }
  });
});

describe("undo after formatting from the toolbar and the Format menu", () => {
  const select = async (word: string) => {
    await page.keyboard.press("Control+Alt+F");
    const find = editor().getByRole("textbox", { name: "Find in note" });
    await find.fill(word);
    await expect.poll(() => editor().locator(".findbar .pos").innerText()).toBe("1 of 1 in this note");
    await find.press("Escape");
  };
  // A long note's shared text takes a while to load: the note turns live, in a new editor over
  // the shared text, between the two commands. Here the peer refuses the live socket until then.
  const notes = [
    { title: "Short styles", turnsLive: false },
    { title: "Long styles", turnsLive: true },
  ];
  it.each(notes)("takes back each command and brings it again in $title", async ({ title, turnsLive }) => {
    if (turnsLive) peer.control.collabFaults({ drop: true, refuseMs: 120_000 });
    try {
      await page.locator("#pane-list [role=option]", { hasText: title }).first().click();
      await expect.poll(() => editor().getAttribute("aria-label")).toBe(`Editor: ${title}`);
      const line = async () => (await doc()).split("\n")[1];
      await select("target");
      await page.locator("#pane-editor .cm-editor").evaluate((el) => el.setAttribute("data-before", ""));
      await editor().getByRole("button", { name: "Bold", exact: true }).click();
      expect(await line()).toBe("the **target** word here");
      if (turnsLive) {
        // The shared text loads once the command's text has reached the server.
        await expect.poll(() => peer.control.notes().notes.some((n) => n.body.includes("the **target** word")), { timeout: 30_000 }).toBe(true);
        peer.control.collabFaults({ refuseMs: 0 });
        await expect.poll(() => page.locator("#pane-editor .cm-editor:not([data-before])").count(), { timeout: 60_000 }).toBe(1);
        await content().click();
        await select("target");
      }
      await editor().getByRole("button", { name: "Format", exact: true }).click();
      await page.getByRole("menuitem", { name: /^Strikethrough/ }).click();
      expect(await line()).toBe("the **~~target~~** word here");
      const steps: string[] = [];
      for (const key of ["Control+z", "Control+z", "Control+Shift+Z", "Control+Shift+Z", "Control+z", "Control+z", "Control+y"]) {
        await page.keyboard.press(key);
        steps.push(await line());
      }
      const [plain, bold, both] = ["the target word here", "the **target** word here", "the **~~target~~** word here"];
      expect(steps).toEqual([bold, plain, bold, both, bold, plain, bold]);
    } finally {
      peer.control.collabFaults({ refuseMs: 0 });
    }
  });
});
