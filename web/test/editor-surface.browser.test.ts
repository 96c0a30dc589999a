// The assembled editor and the editor surface in Chromium: pickers driven by real keys,
// taps and Ctrl-click on links, paste, typewriter centring, the theme rules that carry
// behaviour measured by geometry, the toolbar's keys and scroll hints, and typing that
// survives a reload and a switch between notes.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

const path = "/test/pages/editor-surface.html";

describe("editor surface in Chromium", () => {
  let harness: BrowserHarness;
  let page: Page;
  let touch: BrowserContext;

  beforeAll(async () => {
    harness = await startBrowser({ pages: [path] });
    page = await harness.open(`${path}?account=assembly`);
    await page.waitForFunction(() => window.surface?.ready === true);
    touch = await harness.browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 800, height: 900 } });
  });
  afterAll(async () => {
    await harness?.close();
  });

  const load = (p: Page, doc: string, cursor = doc.length, options: { typewriter?: boolean; openOnTap?: boolean } = {}) =>
    p.evaluate(([d, c, o]) => window.assembly.load(d as string, c as number, o as object), [doc, cursor, options] as const);
  const doc = (p: Page = page) => p.evaluate(() => window.assembly.view().state.doc.toString());
  const opened = (p: Page = page) => p.evaluate(() => window.assembly.opened.splice(0));
  const announced = () => page.evaluate(() => document.querySelector("#assembly .cm-md-picker-announcer")?.textContent ?? "");
  // A completion list refuses keys for its first 75 ms (CodeMirror's interactionDelay), so a
  // key pressed as soon as it shows would reach the editor instead.
  const listReady = () => page.waitForTimeout(100);

  describe("pickers", () => {
    it("a note link through typed keys, announced, chosen with Tab", async () => {
      await load(page, "see ");
      await page.keyboard.type("[[Gro");
      await page.waitForSelector(".cm-tooltip.cm-md-picker li");
      const labels = await page.locator(".cm-md-picker li").allTextContents();
      expect(labels).toEqual(["Groceries", "Link to new note “Gro”"]);
      await expect.poll(announced).toBe("1 note");
      expect(await page.locator(".cm-md-picker li.cm-md-picker-new").count()).toBe(1);
      await listReady();
      await page.keyboard.press("Tab");
      expect(await doc()).toBe("see [[Groceries]]");
      await page.keyboard.type(" [[xyz");
      await expect.poll(announced).toBe("No matching notes");
      await page.keyboard.press("Escape");
    });

    it("a mention through typed keys; none after a letter", async () => {
      await load(page, "hi ");
      await page.keyboard.type("@an");
      await page.waitForSelector(".cm-tooltip.cm-md-picker li");
      expect(await page.locator(".cm-md-picker li").allTextContents()).toEqual(["Ann LeeEditor"]);
      await expect.poll(announced).toBe("1 person");
      await listReady();
      await page.keyboard.press("Enter");
      expect(await doc()).toBe("hi @Ann Lee ");
      await load(page, "mail ann");
      await page.keyboard.type("@b");
      await page.keyboard.press("Control+Space");
      await expect.poll(() => page.locator(".cm-tooltip.cm-md-picker").count()).toBe(0);
    });
  });

  describe("links", () => {
    const linkDoc = "Intro line\n\nSee [the site](https://example.com/a) and #plans here.\n\nEnd";

    it("a plain click places the caret; Ctrl-click opens the link and the tag", async () => {
      await load(page, linkDoc, 0);
      const link = page.locator("#assembly .cm-md-link").first();
      await link.click();
      expect(await opened()).toEqual([]);
      await link.click({ modifiers: ["Control"] });
      await page.locator("#assembly .cm-md-tag").first().click({ modifiers: ["Control"] });
      expect(await opened()).toEqual([
        { kind: "link", value: "https://example.com/a" },
        { kind: "tag", value: "plans" },
      ]);
    });

    it("a tap opens a link in an unfocused editor; a moved touch opens nothing", async () => {
      const tp = await touch.newPage();
      await tp.goto(`${harness.origin}${path}?account=touch`);
      await tp.waitForFunction(() => window.surface?.ready === true);
      await load(tp, linkDoc, 0);
      await tp.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      const box = (await tp.locator("#assembly .cm-md-link").first().boundingBox())!;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      const cdp = await touch.newCDPSession(tp);
      // Event times are given, so a long press needs no waiting.
      const start = Date.now() / 1000;
      const touchAt = (type: "touchStart" | "touchMove" | "touchEnd", px: number, py: number, at: number) =>
        cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x: px, y: py }], timestamp: start + at });
      // A press leaves the caret in the link; a tap there would only move it.
      const unfocus = () =>
        tp.evaluate(() => {
          window.assembly.view().dispatch({ selection: { anchor: 0 } });
          window.assembly.view().contentDOM.blur();
        });
      await touchAt("touchStart", x, y, 0);
      await touchAt("touchMove", x + 30, y, 0.05);
      await touchAt("touchEnd", x + 30, y, 0.1);
      await unfocus();
      await touchAt("touchStart", x, y, 1);
      await touchAt("touchEnd", x, y, 1.6);
      // What a long press's touch end would open arrives with a later mouse down, if at all.
      await tp.evaluate(() => window.assembly.view().contentDOM.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
      expect(await opened(tp)).toEqual([]);
      await unfocus();
      await tp.touchscreen.tap(x, y);
      await expect.poll(() => tp.evaluate(() => window.assembly.opened.length)).toBe(1);
      expect(await opened(tp)).toEqual([{ kind: "link", value: "https://example.com/a" }]);
      await tp.close();
    });

    it("paste cleans the text and goes through the editor's paste", async () => {
      await load(page, "> quoted ", 9);
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData("text/plain", "• one\r\n• two\u200B");
        window.assembly.view().contentDOM.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      });
      expect(await doc()).toBe("> quoted - one\n> - two");
    });
  });

  it("typewriter pads the content and centres the caret line after a move", async () => {
    const lines = Array.from({ length: 200 }, (_, i) => `Line ${i}`).join("\n");
    await load(page, lines, 0, { typewriter: true });
    const padding = await page.evaluate(() => {
      const content = getComputedStyle(document.querySelector("#assembly .cm-content")!);
      return [parseFloat(content.paddingTop), parseFloat(content.paddingBottom), innerHeight];
    });
    expect(padding[0]).toBeCloseTo(padding[2] * 0.45, 0);
    expect(padding[1]).toBeCloseTo(padding[2] * 0.5, 0);
    for (let i = 0; i < 60; i++) await page.keyboard.press("ArrowDown");
    await expect
      .poll(() =>
        page.evaluate(() => {
          const view = window.assembly.view();
          const caret = view.coordsAtPos(view.state.selection.main.head)!;
          const box = view.scrollDOM.getBoundingClientRect();
          return Math.abs((caret.top + caret.bottom) / 2 - (box.top + box.bottom) / 2);
        }),
      )
      .toBeLessThan(20);
  });

  it("the theme hides marks, hangs heading marks, indents lists and right-aligns right-to-left lines", async () => {
    await load(page, "# Heading\n\nSome **bold** text\n\n- one\n  - two\n\nمرحبا بالعالم\n\nend", 0);
    await page.evaluate(() => window.assembly.view().dispatch({ selection: { anchor: window.assembly.view().state.doc.length } }));
    const geometry = await page.evaluate(() => {
      const rect = (el: Element | null) => el!.getBoundingClientRect();
      const content = rect(document.querySelector("#assembly .cm-content"));
      const style = getComputedStyle(document.querySelector("#assembly .cm-content")!);
      const textLeft = content.left + parseFloat(style.paddingLeft);
      const hidden = [...document.querySelectorAll("#assembly .cm-md-hidden")].map((el) => rect(el).width);
      const mark = rect(document.querySelector("#assembly .cm-md-header-mark"));
      const heading = document.querySelector("#assembly .cm-md-h1")!;
      const range = document.createRange();
      const items = [...document.querySelectorAll("#assembly .cm-md-li")].map((line) => {
        const text = [...line.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).pop()!;
        range.selectNodeContents(text);
        return range.getBoundingClientRect().left;
      });
      const rtl = document.querySelector("#assembly .cm-md-rtl")!;
      range.selectNodeContents(rtl);
      const rtlText = range.getBoundingClientRect();
      return {
        hidden,
        markRight: mark.right,
        headingLeft: rect(heading).left,
        textLeft,
        items,
        fontSize: parseFloat(getComputedStyle(heading.parentElement!).fontSize),
        rtlRight: rtlText.right,
        lineRight: rect(rtl).right - parseFloat(getComputedStyle(rtl).paddingRight),
      };
    });
    expect(geometry.hidden.length).toBeGreaterThan(0);
    for (const width of geometry.hidden) expect(width).toBeLessThan(1);
    // The "#" hangs left of the column the text starts in.
    expect(geometry.markRight).toBeLessThan(geometry.textLeft);
    expect(geometry.items).toHaveLength(2);
    expect(geometry.items[1] - geometry.items[0]).toBeCloseTo(1.6 * geometry.fontSize, -1);
    expect(geometry.items[0]).toBeGreaterThan(geometry.textLeft);
    expect(Math.abs(geometry.rtlRight - geometry.lineRight)).toBeLessThan(3);
  });

  describe("surface", () => {
    const ready = (p: Page) => p.waitForFunction(() => window.surface?.ready === true);
    const editorText = (p: Page) => p.evaluate(() => document.querySelector(".editor-surface .cm-content")!.textContent);

    it("the toolbar has one tab stop moved by arrow keys, and scroll hints", async () => {
      const key = await page.evaluate(() => window.surface.create("# Title\n\ntext"));
      await page.evaluate((k) => window.surface.open(k), key);
      const row = page.locator(".fmtbar-scroll");
      await row.waitFor();
      expect([await row.getAttribute("data-more-start"), await row.getAttribute("data-more-end")]).toEqual([null, ""]);
      await page.locator(".fmtbar [aria-label=Heading]").focus();
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowRight");
      const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label"));
      expect(await focused()).toBe("Italic");
      expect(await page.locator('.fmtbar [tabindex="0"]').getAttribute("aria-label")).toBe("Italic");
      await page.keyboard.press("End");
      expect(await focused()).toBe("Table");
      await expect.poll(() => row.getAttribute("data-more-start")).toBe("");
      await expect.poll(() => row.getAttribute("data-more-end")).toBe(null);
      await page.keyboard.press("Escape");
      expect(await page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
      // The bold button keeps the editor's selection and reports pressed from the caret.
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" more");
      await page.keyboard.press("Shift+Home");
      await page.locator(".fmtbar [aria-label=Bold]").click();
      await expect.poll(() => page.evaluate((k) => window.surface.body(k), key)).toBe("# Title\n\n**text more**");
      expect(await page.locator(".fmtbar [aria-label=Bold]").getAttribute("aria-pressed")).toBe("true");
    });

    it("switching notes restores each one's selection, scroll and focus", async () => {
      const long = Array.from({ length: 300 }, (_, i) => `Paragraph line ${i}`).join("\n");
      const [a, b] = await page.evaluate(async (text) => [await window.surface.create(text), await window.surface.create("Short")], long);
      await page.evaluate((k) => window.surface.open(k), a);
      await page.locator(".editor-surface .cm-content").click();
      await page.evaluate(() => {
        const view = window.surface.handle()!;
        view.reveal(4000, 4010);
      });
      const where = () =>
        page.evaluate(() => {
          const scroller = document.querySelector(".editor-surface .cm-scroller")!;
          const sel = getSelection();
          return {
            scrollTop: Math.round(scroller.scrollTop),
            focused: document.activeElement?.classList.contains("cm-content") ?? false,
            text: window.surface.handle()!.selectedText(),
            selected: sel?.toString(),
          };
        });
      await expect.poll(async () => (await where()).scrollTop).toBeGreaterThan(1000);
      // The editor corrects its scroll once it has measured the lines it scrolled to: take the
      // position only when two reads a frame apart agree.
      let before = await where();
      await expect
        .poll(async () => {
          await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
          const now = await where();
          const steady = JSON.stringify(now) === JSON.stringify(before);
          before = now;
          return steady;
        })
        .toBe(true);
      await page.evaluate((k) => window.surface.open(k), b);
      await expect.poll(() => editorText(page)).toBe("Short");
      await page.evaluate((k) => window.surface.open(k), a);
      // The selection and focus come back exactly; the scroll within a few pixels, since the
      // reopened editor lays out lines it has not measured yet from estimates.
      const { scrollTop, ...rest } = before;
      await expect
        .poll(async () => {
          const { scrollTop: now, ...others } = await where();
          return JSON.stringify(others) === JSON.stringify(rest) && Math.abs(now - scrollTop) <= 12;
        })
        .toBe(true);
      expect(before.focused).toBe(true);
    });

    it("a note of headings, formulas and blank lines comes back at the same line", async () => {
      const part = (i: number) =>
        `## Section ${i}\n\nSome text of section ${i}, long enough to wrap over more than one line in the editor's column when it is shown.\n\n$$\nx_{${i}}^2\n$$\n\n- [ ] task ${i}\n\n---\n`;
      const text = Array.from({ length: 60 }, (_, i) => part(i)).join("\n");
      const [a, b] = await page.evaluate(async (t) => [await window.surface.create(t), await window.surface.create("Short")], text);
      await page.evaluate((k) => window.surface.open(k), a);
      await page.locator(".editor-surface .cm-content").click();
      const target = text.indexOf("Some text of section 40");
      await page.evaluate((at) => window.surface.handle()!.reveal(at, at), target);
      // Two reads a frame apart that agree: the editor has measured what it shows.
      const settled = async <T,>(read: () => Promise<T>): Promise<T> => {
        let last = JSON.stringify(await read());
        await expect
          .poll(async () => {
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
            const now = JSON.stringify(await read());
            const same = now === last;
            last = now;
            return same;
          })
          .toBe(true);
        return JSON.parse(last) as T;
      };
      const before = (await settled(() => page.evaluate(() => window.surface.topLine())))!;
      expect(before.line).toBeGreaterThan(100);
      await page.evaluate((k) => window.surface.open(k), b);
      await expect.poll(() => editorText(page)).toBe("Short");
      await page.evaluate((k) => window.surface.open(k), a);
      await expect.poll(() => editorText(page)).toContain("Section");
      // The line that was at the top is there again, within a few pixels (lines laid out from
      // estimates before and measured after move it a little).
      const offset = (await settled(() => page.evaluate((n) => window.surface.lineTop(n), before.line)))!;
      expect(Math.abs(offset + before.offset)).toBeLessThanOrEqual(4);
    });

    it("keeps every character across a reload right after typing", async () => {
      const p = await harness.open(`${path}?account=reload`);
      await ready(p);
      const key = await p.evaluate(() => window.surface.create("Start"));
      await p.evaluate((k) => window.surface.open(k), key);
      await p.locator(".editor-surface .cm-content").click();
      await p.keyboard.press("Control+End");
      await p.keyboard.type(" typed just before the reload");
      await p.reload();
      await ready(p);
      await p.evaluate((k) => window.surface.open(k), key);
      await expect.poll(() => editorText(p)).toBe("Start typed just before the reload");
      await p.close();
    });

    // A long note's write waits for the page to rest after its delay: the exit keeps it all the same.
    it.each([
      { name: "a short note", account: "reload-commit", body: "Start" },
      { name: "a long note", account: "reload-commit-long", body: `Start\n\n${"A line of a long note, long enough to wait for an idle page.\n".repeat(1_200)}` },
    ])("keeps a commit the database has not written across a reload: $name", async ({ account, body }) => {
      const p = await harness.open(`${path}?account=${account}`);
      await ready(p);
      const key = await p.evaluate((b) => window.surface.create(b), body);
      await p.evaluate((k) => window.surface.open(k), key);
      await p.locator(".editor-surface .cm-content").click();
      await p.keyboard.press("Control+End");
      // The page reloads as the commit reaches the store, before the store's write begins.
      await p.evaluate(() => window.surface.reloadOnCommit());
      await Promise.all([p.waitForEvent("load"), p.keyboard.type("!")]);
      await ready(p);
      await p.evaluate((k) => window.surface.open(k), key);
      expect((await p.evaluate(() => window.surface.caret()))?.text).toBe(`${body}!`);
      await expect.poll(() => p.evaluate((k) => window.surface.stored(k), key)).toBe(`${body}!`);
      await p.close();
    });
  });
});
