// The editor screen in the app, in Chromium against the peer: the save state, notices and their
// Undo, banners and gated buttons, the find bar, the Format menu, a conflict kept as a copy, and
// comments opened, posted and revealed.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { applySetup, checkColour, editorRows, setups } from "./style-rows";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;
let garden: string;
let spare: string;
let formats: string;
const formatWords = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec"];

type PeerNote = { id: string; body: string; trashed: boolean };
const peerNotes = (): PeerNote[] => peer.control.notes().notes;
const peerBody = (id: string) => peerNotes().find((n) => n.id === id)?.body ?? "";

const signIn = (who = "ada") => signInThroughPeer(page, peer, who);

/** In the page: the summaries worker's requests are recorded (the lengths of their bodies), and
 *  its replies can be held back and let go. */
function holdSummaryReplies() {
  const record = { held: false, asked: [] as number[][], answered: 0, replies: [] as { worker: Worker; data: unknown }[] };
  const w = window as unknown as { __summaries: typeof record & { hold(on: boolean): void } };
  w.__summaries = Object.assign(record, {
    hold(on: boolean) {
      record.held = on;
      if (on) return;
      for (const { worker, data } of record.replies.splice(0)) worker.dispatchEvent(new MessageEvent("message", { data }));
    },
  });
  const Real = window.Worker;
  window.Worker = class extends Real {
    constructor(url: string | URL, options?: WorkerOptions) {
      super(url, options);
      if (options?.name !== "summaries") return;
      const post = this.postMessage.bind(this);
      this.postMessage = (message: { bodies: string[] }) => {
        record.asked.push(message.bodies.map((body) => body.length));
        post(message);
      };
      // Registered before the page's own handler, so a held reply never reaches it.
      this.addEventListener("message", (event) => {
        record.answered++;
        if (!record.held) return;
        event.stopImmediatePropagation();
        record.replies.push({ worker: this, data: event.data });
      });
    }
  } as typeof Worker;
}

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  garden = peer.control.act({ op: "create", as: "ada", body: "# Garden\nThe mast is tall. The mast is old.\n#boat" }).id!;
  peer.control.act({ op: "create", as: "ada", body: "# Solo\nalone in its tag\n#lonely" });
  peer.control.act({ op: "create", as: "ada", body: "# Hub\nSee [[Away]], [[Old idea]] and [[Nowhere]].\n#links" });
  peer.control.act({ op: "create", as: "ada", body: "# Away\nnot in any tag" });
  const old = peer.control.act({ op: "create", as: "ada", body: "# Old idea\nput away" });
  peer.control.act({ op: "archive", as: "ada", note: old.id, value: true });
  spare = peer.control.act({ op: "create", as: "ada", body: "# Spare\nkept for its menu" }).id!;
  formats = peer.control.act({ op: "create", as: "ada", body: `# Formats\n${formatWords.map((w, i) => `${w} ${i + 1}`).join("\n")}` }).id!;
  const styled = peer.control.act({ op: "create", as: "ada", body: "# Styled\nthe colours of a thread" }).id!;
  peer.control.comment({ note: styled, as: "ada", body: "About these", quote: "colours" });
  // Shared, so that someone can be mentioned and the menu offers Mention.
  peer.control.act({ op: "share", as: "ada", note: formats, with: "bo", role: "editor" });
  // Over 32 KB: summarised in the worker only.
  peer.control.act({ op: "create", as: "ada", body: `# Long one\n${"word ".repeat(8000)}` });
  const bo = peer.control.act({ op: "create", as: "bo", body: "# Bo plans\nread and comment" });
  peer.control.act({ op: "share", as: "bo", note: bo.id, with: "ada", role: "commenter" });
  context = await harness.browser.newContext();
  await installFakeShell(context, { apiBaseUrl: peer.url });
  await context.addInitScript(holdSummaryReplies);
  page = await harness.open("/", { context });
  await signIn();
  await page.locator("#pane-list [role=option]").nth(2).waitFor();
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

const editor = () => page.locator("#pane-editor");
const status = () => page.locator("#pane-editor .status");
const saveText = async () => (await status().locator(".meta.save").innerText()).trim();
const noticeText = async () => ((await page.locator("#pane-editor .notice .notice-text").textContent()) ?? "").trim();
const open = async (title: string) => {
  await page.locator("#pane-list [role=option]", { hasText: title }).first().click();
  await expect.poll(() => editor().getAttribute("aria-label")).toBe(`Editor: ${title}`);
};
const noMenu = async () => (await page.locator(".menu").count()) === 0;
const menu = async (button: string, entry: string) => {
  await editor().getByRole("button", { name: button, exact: true }).click();
  await page.getByRole("menuitem", { name: entry }).click();
};
const goOffline = async (offline: boolean) => {
  await context.setOffline(offline);
  await page.evaluate((off) => window.dispatchEvent(new Event(off ? "offline" : "online")), offline);
};

describe("the editor screen in the app", () => {
  // A test that failed offline must not leave the next one offline.
  afterEach(async () => {
    if (page) await context.setOffline(false);
  });

  it("names the note, files it under its tag, and says where its text is saved", async () => {
    await open("Garden");
    expect(await editor().locator(".crumbs button").innerText()).toBe("boat");
    expect(await editor().locator(".crumbs button").getAttribute("title")).toBe("Show #boat");
    await expect.poll(() => saveText()).toBe("Only you");
    expect(await status().innerText()).toMatch(/^10 words/);
    await goOffline(true);
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" Dry.");
    await expect.poll(() => saveText()).toBe("Saved here");
    expect(await status().locator(".meta.save").getAttribute("title")).toBe("Saved on this device. It syncs when you’re online.");
    await goOffline(false);
    await expect.poll(() => peerBody(garden), { timeout: 30_000 }).toContain("Dry.");
    await expect.poll(() => saveText(), { timeout: 30_000 }).toBe("Only you");
  });

  it("a long note's title and word count come from the summaries worker, the previous ones standing until it answers", async () => {
    await open("Long one");
    const summaries = () => page.evaluate(() => (window as any).__summaries as { asked: number[][] });
    const words = async () => Number((await status().innerText()).match(/^(\d+) words/)?.[1] ?? -1);
    await expect.poll(words).toBeGreaterThan(8000);
    const before = await words();
    // Nothing in flight when replies are held: a held reply to a backlog still being worked
    // through (a slow machine) would keep the runner full, and the edit would never be asked.
    await expect.poll(() => page.evaluate(() => (window as any).__summaries.asked.length === (window as any).__summaries.answered)).toBe(true);
    await page.evaluate(() => (window as any).__summaries.hold(true));
    const asked = (await summaries()).asked.length;
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("End");
    await page.keyboard.type(" again");
    // The edited body went to the worker; until it answers, the last summary stands.
    await expect.poll(async () => (await summaries()).asked.slice(asked).some((lengths) => lengths.some((n) => n > 32 * 1024))).toBe(true);
    expect(await editor().getAttribute("aria-label")).toBe("Editor: Long one");
    expect(await words()).toBe(before);
    await page.evaluate(() => (window as any).__summaries.hold(false));
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Long one again");
    await expect.poll(words).toBe(before + 1);
  });

  it("Move to Trash says so with an Undo that opens the note again, also from an emptied library", async () => {
    await open("Solo");
    await menu("More", "Move to Trash");
    await expect.poll(noticeText).toContain("Moved to Trash");
    await editor().locator(".notice").getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Solo");
    expect(await page.locator("#pane-list [role=option][aria-selected=true]").innerText()).toContain("Solo");

    // The tag's last note: the pane is empty, and its notice still undoes.
    await page.locator("[role=treeitem]", { hasText: "lonely" }).click();
    await open("Solo");
    await menu("More", "Move to Trash");
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor");
    expect(await editor().locator(".ed-empty").innerText()).toBe("Select a note, or press Ctrl+N to start a new one.");
    await editor().locator(".notice").getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Solo");
    expect(await page.locator("#pane-list [role=listbox]").getAttribute("aria-label")).toMatch(/^lonely: 1 note$/i);
    await expect.poll(() => peerNotes().find((n) => n.body.startsWith("# Solo"))?.trashed, { timeout: 30_000 }).toBe(false);

    // In the Trash: the banner and its Restore, and an editor that takes no typing.
    await menu("More", "Move to Trash");
    await page.locator("#pane-sidebar nav .row", { hasText: "Trash" }).click();
    await open("Solo");
    const banner = editor().locator(".banner.warn");
    expect(await banner.innerText()).toContain("This note is in the Trash.");
    expect(await editor().locator(".cm-content").getAttribute("contenteditable")).toBe("false");
    await banner.getByRole("button", { name: "Restore" }).click();
    await expect.poll(() => peerNotes().find((n) => n.body.startsWith("# Solo"))?.trashed, { timeout: 30_000 }).toBe(false);
    await page.locator("#pane-sidebar nav .row", { hasText: "Notes" }).click();
  });

  it("a commenter's note: the banner, no Share, and commands that say why they do nothing", async () => {
    await open("Bo plans");
    expect(await editor().locator(".banner").innerText()).toBe("You can view and comment on this note. Ask Bo Marsh for edit access.");
    expect(await editor().getByRole("button", { name: "Share" }).count()).toBe(0);
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Shift+S");
    await expect.poll(noticeText).toBe("Only Bo Marsh can share this note.");
    await menu("Format", "Image…");
    await expect.poll(noticeText).toBe("You can view this note, but not edit it.");
    expect(await editor().locator(".fmtbar").count()).toBe(0);
  });

  it("a note not synced yet: History and Share explain themselves, and so do their commands", async () => {
    await goOffline(true);
    await page.locator("#pane-list").getByRole("button", { name: "New note" }).first().click();
    await page.keyboard.type("# Draft\nnot yet sent");
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Draft");
    const history = editor().getByRole("button", { name: "Version history" });
    expect(await history.getAttribute("aria-disabled")).toBe("true");
    // Playwright takes aria-disabled for disabled; a user's click still reaches the button.
    await history.click({ force: true });
    expect(await editor().locator(".gated.shown .tip").textContent()).toBe("History starts once this note has synced");
    expect(await editor().locator(".hist").count()).toBe(0);
    await editor().getByRole("button", { name: "Share" }).click({ force: true });
    await expect.poll(() => editor().locator(".gated.shown .tip").last().textContent()).toBe("Sharing is ready once this note has synced");
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Alt+Y");
    await expect.poll(noticeText).toBe("History starts once this note has synced.");
    await page.keyboard.press("Control+Alt+M");
    await expect.poll(noticeText).toBe("Comments work once this note has synced.");
    await editor().getByRole("button", { name: "Comments", exact: true }).click();
    expect(await editor().locator(".rail").innerText()).toContain("Comments work once this note has synced.");
    await editor().getByRole("button", { name: "Close comments" }).click();
    await goOffline(false);
    await expect.poll(() => peerNotes().some((n) => n.body.startsWith("# Draft")), { timeout: 30_000 }).toBe(true);
    await expect.poll(() => history.getAttribute("aria-disabled"), { timeout: 30_000 }).toBe(null);
  });

  it("finds in the note, jumps between matches, and closes on Escape with the editor focused", async () => {
    await open("Garden");
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Alt+F");
    const field = editor().getByRole("textbox", { name: "Find in note" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Find in note");
    await field.fill("mast");
    const position = editor().locator(".findbar .pos");
    await expect.poll(() => position.innerText()).toBe("1 of 2 in this note");
    await field.press("Enter");
    await expect.poll(() => position.innerText()).toBe("2 of 2 in this note");
    await field.press("Shift+Enter");
    await expect.poll(() => position.innerText()).toBe("1 of 2 in this note");
    await field.fill("zzz");
    await expect.poll(() => position.innerText()).toBe("Not in this note");
    expect(await editor().getByRole("button", { name: "Next match" }).isDisabled()).toBe(true);
    await field.fill("tall");
    await expect.poll(() => position.innerText()).toBe("1 of 1 in this note");
    await field.press("Escape");
    expect(await editor().locator(".findbar").count()).toBe(0);
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
    // The match stays selected: the Format menu's Bold wraps it.
    await menu("Format", "Bold");
    await expect.poll(() => peerBody(garden), { timeout: 30_000 }).toContain("The mast is **tall**.");
    // Alt+F10 reaches the formatting toolbar; Escape there gives the editor the focus back.
    await page.keyboard.press("Alt+F10");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Heading");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
  });

  it("the image dialog from the Format menu takes the selection as its description and inserts at it", async () => {
    await open("Garden");
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Alt+F");
    await editor().getByRole("textbox", { name: "Find in note" }).fill("Dry");
    await editor().getByRole("textbox", { name: "Find in note" }).press("Escape");
    await menu("Format", "Image…");
    const dialog = page.getByRole("dialog", { name: "Insert image" });
    expect(await dialog.getByRole("textbox", { name: "Description" }).inputValue()).toBe("Dry");
    await dialog.getByRole("textbox", { name: "Image address" }).fill("https://x.test/a b.png");
    await dialog.getByRole("button", { name: "Insert" }).click();
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => peerBody(garden), { timeout: 30_000 }).toContain(" ![Dry](https://x.test/a%20b.png).");
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
  });

  it("a clash with another device's edit is kept as a copy, and Show copy opens it", async () => {
    // Edited offline, then left: the note is not live when it syncs, so the sync keeps the copy.
    await open("Solo");
    await goOffline(true);
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("End");
    await page.keyboard.type(" here");
    await expect.poll(() => saveText()).toBe("Saved here");
    await open("Garden");
    const solo = peerNotes().find((n) => n.body.startsWith("# Solo"))!;
    peer.control.act({ op: "edit", as: "ada", note: solo.id, body: solo.body.replace("# Solo", "# Solo there") });
    await goOffline(false);
    await expect.poll(noticeText, { timeout: 30_000 }).toBe("Edited on another device too. Your version is saved as a copy.");
    await editor().locator(".notice").getByRole("button", { name: "Show copy" }).click();
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Solo here (conflicted copy)");
  });

  it("note links open the note where it is listed, and a missing one offers to create it", async () => {
    await page.locator("[role=treeitem]", { hasText: "links" }).click();
    await open("Hub");
    const listName = () => page.locator("#pane-list [role=listbox]").getAttribute("aria-label");
    const follow = async (text: string) => editor().locator(".cm-md-wikilink", { hasText: text }).first().click({ modifiers: ["Control"] });
    // From a tag to an untagged note: the list shows Notes, so the note stays selected.
    await follow("Away");
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Away");
    await expect.poll(listName).toMatch(/^Notes: /);
    await expect.poll(() => page.locator("#pane-list [role=option][aria-selected=true]").innerText()).toContain("Away");
    expect(await editor().getAttribute("aria-label")).toBe("Editor: Away");
    // An archived note is listed only under Archive.
    await open("Hub");
    await follow("Old idea");
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Old idea");
    await expect.poll(listName).toMatch(/^Archive: /);
    await page.locator("#pane-sidebar nav .row", { hasText: "Notes" }).click();
    await open("Hub");
    await follow("Nowhere");
    await expect.poll(noticeText).toBe("No note called “Nowhere” yet.");
    await editor().getByRole("button", { name: "Create note “Nowhere”" }).click();
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Nowhere");
    await expect.poll(() => peerNotes().some((n) => n.body === "# Nowhere\n"), { timeout: 30_000 }).toBe(true);
  });

  it("comments: a selection, the draft, the posted thread highlighted and revealed again", async () => {
    await open("Garden");
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Alt+F");
    await editor().getByRole("textbox", { name: "Find in note" }).fill("old");
    await editor().getByRole("textbox", { name: "Find in note" }).press("Escape");
    await page.keyboard.press("Control+Alt+M");
    const rail = editor().locator(".rail");
    await rail.getByRole("region", { name: "New comment on “old”" }).waitFor();
    await page.keyboard.type("Nice one");
    await page.keyboard.press("Control+Enter");
    await rail.locator(".thread.on").waitFor();
    const posted = (peer.control.requests().requests as { method: string; path: string; body: any }[]).filter((r) => r.method === "POST" && r.path.endsWith("/threads"));
    // The open note is live: the anchor is a pair of shared-text positions.
    expect(posted.at(-1)!.body).toMatchObject({ body: "Nice one", anchor: { start: expect.any(String), end: expect.any(String) } });
    const mark = editor().locator(".cm-comment-anchor.is-active");
    await expect.poll(() => mark.innerText()).toBe("old");

    // Closing and clicking the highlight opens the thread again.
    await rail.getByRole("button", { name: "Close comments" }).click();
    expect(await editor().locator(".rail").count()).toBe(0);
    await editor().locator(".cm-comment-anchor").click();
    await rail.locator(".thread.on").waitFor();

    // The thread's quote selects its text in the note: Bold then wraps exactly it.
    await page.keyboard.press("Control+Home");
    await rail.locator(".thread.on button.q").click();
    await menu("Format", "Bold");
    await expect.poll(() => peerBody(garden), { timeout: 30_000 }).toContain("The mast is **old**.");
  });
});

describe("the Format menu", () => {
  const doc = () => page.evaluate(() => (document.querySelector("#pane-editor .cm-content") as any).cmTile.root.view.state.doc.toString() as string);
  const lineWith = async (word: string) => (await doc()).split("\n").find((line) => line.includes(word));
  /** Selects a word of the note through the find bar, which closes with the match selected. */
  const select = async (word: string) => {
    await page.keyboard.press("Control+Alt+F");
    const find = editor().getByRole("textbox", { name: "Find in note" });
    await find.fill(word);
    await expect.poll(() => editor().locator(".findbar .pos").innerText()).toBe("1 of 1 in this note");
    await find.press("Escape");
  };
  const entry = async (name: string) => {
    await editor().getByRole("button", { name: "Format", exact: true }).click();
    await page.getByRole("menuitem", { name: new RegExp(`^${name}`) }).click();
  };
  const editorFocused = () => page.evaluate(() => document.activeElement?.classList.contains("cm-content") ?? false);

  it("every entry runs on the selection and changes the note as it says", async () => {
    await open("Formats");
    await editor().locator(".cm-content").click();
    // Each entry on its own word; what the line holds after it, and what else it opens.
    const cases: { entry: string; word: string; line: string; opens?: () => Promise<void> }[] = [
      { entry: "Heading 1", word: "alpha", line: "# alpha 1" },
      { entry: "Heading 2", word: "bravo", line: "## bravo 2" },
      { entry: "Heading 3", word: "charlie", line: "### charlie 3" },
      { entry: "Bold", word: "delta", line: "**delta** 4" },
      { entry: "Italic", word: "echo", line: "*echo* 5" },
      { entry: "Highlight", word: "foxtrot", line: "==foxtrot== 6" },
      { entry: "Strikethrough", word: "golf", line: "~~golf~~ 7" },
      { entry: "Inline code", word: "hotel", line: "`hotel` 8" },
      { entry: "Link", word: "india", line: "[india](https://) 9" },
      {
        entry: "Note link",
        word: "juliet",
        line: "[[juliet]] 10",
        opens: async () => {
          await page.locator(".cm-tooltip-autocomplete").waitFor();
          await page.keyboard.press("Escape");
        },
      },
      // The selected word is the picker's query, and nobody is called that: no picker shows.
      { entry: "Mention", word: "kilo", line: "@kilo 11" },
      {
        entry: "Image…",
        word: "lima",
        line: "lima 12",
        opens: async () => {
          const dialog = page.getByRole("dialog", { name: "Insert image" });
          expect(await dialog.getByRole("textbox", { name: "Description" }).inputValue()).toBe("lima");
          await page.keyboard.press("Escape");
          await dialog.waitFor({ state: "detached" });
        },
      },
      {
        entry: "Comment",
        word: "mike",
        line: "mike 13",
        opens: async () => {
          await editor().locator(".rail").getByRole("region", { name: "New comment on “mike”" }).waitFor();
          await editor().locator(".rail").getByRole("button", { name: "Close comments" }).click();
          await editor().locator(".cm-content").click();
        },
      },
      { entry: "Bulleted list", word: "november", line: "- november 14" },
      { entry: "Todo", word: "oscar", line: "- [ ] oscar 15" },
      { entry: "Quote", word: "papa", line: "> papa 16" },
    ];
    const failures: string[] = [];
    for (const { entry: name, word, line, opens } of cases) {
      await select(word);
      await entry(name);
      if (opens) await opens();
      else if (!(await editorFocused())) failures.push(`${name}: the editor lost the focus`);
      const got = await lineWith(word);
      if (got !== line) failures.push(`${name}: "${got}", not "${line}"`);
    }
    // The code block fences the selected line.
    await select("quebec");
    await entry("Code block");
    const text = await doc();
    if (!text.endsWith("```\nquebec 17\n```")) failures.push(`Code block: ${JSON.stringify(text.slice(-30))}`);
    expect(failures).toEqual([]);
    const all = await doc();
    await expect.poll(() => peerBody(formats), { timeout: 30_000 }).toBe(all);
  });
});

describe("the note list's context menu", () => {
  const row = (title: string) => page.locator("#pane-list [role=option]", { hasText: title }).first();
  const noteMenu = () => page.getByRole("menu", { name: "Note actions" });
  /** The menu's entries in order, a separator as "—". */
  const entries = () =>
    noteMenu()
      .locator(":scope > *")
      .evaluateAll((all) => all.map((el) => (el.tagName === "HR" ? "—" : (el.querySelector("span")?.textContent ?? ""))));

  it("a right click selects the row and opens the note's actions at it; Escape gives the list the focus back", async () => {
    await row("Spare").click({ button: "right" });
    await noteMenu().waitFor();
    expect(await row("Spare").getAttribute("aria-selected")).toBe("true");
    expect(await entries()).toEqual(["Pin to top", "Copy link", "Copy as Markdown", "Archive", "—", "Move to Trash"]);
    expect(await noteMenu().getByRole("menuitem", { name: "Move to Trash" }).getAttribute("class")).toBe("danger");
    expect(await noteMenu().getByRole("menuitem", { name: "Pin to top" }).locator(".kbd").innerText()).toMatch(/^(Ctrl|Shift)\+(Ctrl|Shift)\+P$/);
    await expect.poll(() => page.evaluate(() => document.activeElement?.querySelector("span")?.textContent)).toBe("Pin to top");
    // Aligned at the row's start, just below it or, where that does not fit, just above.
    const at = await row("Spare").boundingBox();
    const box = await noteMenu().boundingBox();
    expect(box!.x).toBeCloseTo(Math.max(8, at!.x), 0);
    // Within a few pixels: the list may still scroll the selected row into full view after the
    // menu took its place.
    const offsets = [at!.y + at!.height + 4, Math.max(8, at!.y - 4 - box!.height)].map((y) => Math.abs(y - box!.y));
    expect(Math.min(...offsets)).toBeLessThanOrEqual(4);

    await page.keyboard.press("Escape");
    await noteMenu().waitFor({ state: "detached" });
    const focused = await page.evaluate(() => [document.activeElement?.getAttribute("role"), document.activeElement?.getAttribute("aria-activedescendant")]);
    expect(focused).toEqual(["listbox", await row("Spare").getAttribute("id")]);
  });

  it("Move to Trash from the menu reaches the peer, and the notice's Undo brings the note back", async () => {
    peer.control.clearLog();
    await row("Spare").click({ button: "right" });
    await noteMenu().getByRole("menuitem", { name: "Move to Trash" }).click();
    await expect.poll(() => peerNotes().find((n) => n.id === spare)?.trashed, { timeout: 30_000 }).toBe(true);
    expect(peer.control.requests().requests.filter((r) => r.path === `/notes/${spare}/trash`).map((r) => [r.method, r.status])).toEqual([["POST", 200]]);
    expect(await noMenu()).toBe(true);
    await expect.poll(noticeText).toContain("Moved to Trash");
    await editor().locator(".notice").getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => peerNotes().find((n) => n.id === spare)?.trashed, { timeout: 30_000 }).toBe(false);
    await row("Spare").waitFor();
  });

  it("another's note offers only what anyone may do, and a trashed note restores from it", async () => {
    await row("Bo plans").click({ button: "right" });
    expect(await entries()).toEqual(["Copy link", "Copy as Markdown"]);
    await page.keyboard.press("Escape");

    await row("Spare").click({ button: "right" });
    await noteMenu().getByRole("menuitem", { name: "Move to Trash" }).click();
    await page.locator("#pane-sidebar nav .row", { hasText: "Trash" }).click();
    await row("Spare").click({ button: "right" });
    expect(await entries()).toEqual(["Restore from Trash", "—", "Delete permanently…"]);
    expect(await noteMenu().getByRole("menuitem", { name: "Delete permanently…" }).getAttribute("class")).toBe("danger");
    // The confirmation cancelled by Escape and by a press on its scrim leaves the focus in one
    // place: the press's own mouse events must not move it on once the dialog gave it back.
    const focusAfterCancel = async (cancel: () => Promise<void>) => {
      await noteMenu().getByRole("menuitem", { name: "Delete permanently…" }).click();
      await page.getByRole("alertdialog").waitFor();
      await cancel();
      await page.getByRole("alertdialog").waitFor({ state: "detached" });
      const focused = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120));
      await row("Spare").click({ button: "right" });
      return focused;
    };
    const byEscape = await focusAfterCancel(() => page.keyboard.press("Escape"));
    const byScrim = await focusAfterCancel(() => page.mouse.click(3, 3));
    expect(byScrim).toBe(byEscape);
    await noteMenu().getByRole("menuitem", { name: "Restore from Trash" }).click();
    await expect.poll(() => peerNotes().find((n) => n.id === spare)?.trashed, { timeout: 30_000 }).toBe(false);
    await page.locator("#pane-sidebar nav .row", { hasText: "Notes" }).click();
  });
});

// The style gallery's rows for the editor screen, read on the real one: the surface and the
// chosen thread with the comments panel open, then the current text chosen in the history panel.
describe("the editor screen's computed styles in every setup", () => {
  const check = async (labels: string[]): Promise<string[]> => {
    const failures: string[] = [];
    for (const setup of setups) {
      await applySetup(page, setup);
      for (const [label, , selector, property, expected] of editorRows) {
        if (!labels.includes(label)) continue;
        const failure = await checkColour(page, `${setup.name}: ${label}`, selector, property, expected(setup));
        if (failure) failures.push(failure);
      }
    }
    return failures;
  };

  it("match the gallery's rows", async () => {
    await page.locator("#pane-sidebar nav .row", { hasText: "Notes" }).click();
    await open("Styled");
    await page.mouse.move(0, 0);
    await editor().getByRole("button", { name: "Comments", exact: true }).click();
    await editor().locator(".rail .thread").first().click();
    await editor().locator(".rail .thread.on").waitFor();
    await page.mouse.move(0, 0);
    const failures = await check(["editor surface", "thread on"]);
    await editor().getByRole("button", { name: "Version history" }).click();
    await editor().locator(".hist .ver.sel").waitFor();
    failures.push(...(await check(["selected version"])));
    expect(failures).toEqual([]);
  });
});
