// The live preview in Chromium with the real renderers: the table widget, task boxes, the
// caret over replaced ranges, the widget window in a long note, code tokens during an
// input-method composition, formulas rendered after the task that drew them, image fallbacks,
// diagrams in both appearances, and the heavy packages loaded only when first needed.
import type { Page, Request } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

const heavy = { katex: /katex/, mermaid: /mermaid/, languages: /language-data|lang-python|legacy-modes/ };

describe("live preview in Chromium", () => {
  let harness: BrowserHarness;
  let page: Page;
  const requested: string[] = [];

  beforeAll(async () => {
    harness = await startBrowser({ pages: ["/test/pages/live-preview.html"] });
    const context = await harness.browser.newContext();
    context.on("request", (request: Request) => requested.push(request.url()));
    page = await harness.open("/test/pages/live-preview.html", { context });
    await page.waitForFunction(() => typeof window.preview?.load === "function");
  });
  afterAll(async () => {
    await harness?.close();
  });

  const load = (doc: string, cursor = doc.length, readOnly = false) =>
    page.evaluate(([d, c, r]) => window.preview.load(d as string, c as number, { readOnly: r as boolean }), [doc, cursor, readOnly] as const);
  const doc = () => page.evaluate(() => window.preview.doc());
  const head = () => page.evaluate(() => window.preview.head());
  const active = () =>
    page.evaluate(() => {
      const el = document.activeElement as HTMLElement | null;
      return el?.classList.contains("cm-content") ? "editor" : el?.dataset.row ? `cell ${el.dataset.row},${el.dataset.col}` : el?.tagName;
    });
  const cell = (row: number, col: number) => page.locator(`.cm-md-table-input[data-row="${row}"][data-col="${col}"]`);

  it("loads no formula, diagram or language package before the first use of each", async () => {
    await load("# Plain\n\nJust text, a list:\n\n- one\n- two\n\n```\nno language\n```\n");
    await page.waitForSelector(".cm-md-bullet");
    const used = () => Object.entries(heavy).filter(([, pattern]) => requested.some((url) => pattern.test(url))).map(([name]) => name);
    expect(used()).toEqual([]);
    await load("A formula $x^2$ here.\n");
    await page.waitForSelector(".cm-md-math-inline math");
    expect(used()).toEqual(["katex"]);
    await load("```python\nprint(1)\n```\n\nx");
    await page.waitForSelector(".cm-tok-function, .cm-tok-variable");
    expect(used()).toEqual(["katex", "languages"]);
    await load("```mermaid\ngraph TD\n  A-->B\n```\n\nx");
    await page.waitForSelector(".cm-md-diagram svg");
    expect(used()).toEqual(["katex", "mermaid", "languages"]);
  });

  describe("table widget", () => {
    const table = "| a | b |\n| --- | --- |\n| c | d |";

    it("stores a typed pipe escaped and shows it plain", async () => {
      await load(`${table}\n\nafter`);
      await cell(1, 0).click();
      await page.keyboard.type("x|y");
      expect(await doc()).toBe("| a | b |\n| --- | --- |\n| x\\|y | d |\n\nafter");
      expect(await cell(1, 0).inputValue()).toBe("x|y");
      expect(await active()).toBe("cell 1,0");
    });

    it("appends a row with Tab past the last cell and focuses its first cell", async () => {
      await load(`${table}\n\nafter`);
      await cell(1, 1).click();
      await page.keyboard.press("Tab");
      expect(await doc()).toBe(`${table}\n|   |   |\n\nafter`);
      await page.waitForFunction(() => (document.activeElement as HTMLElement | null)?.dataset.row === "2");
      expect(await active()).toBe("cell 2,0");
      await page.keyboard.type("n");
      expect(await doc()).toBe(`${table}\n| n |   |\n\nafter`);
    });

    it("leaves with Escape and the arrows, and shows its source from the Markdown button", async () => {
      const text = `intro\n\n${table}\n\nafter`;
      const start = text.indexOf("|");
      const end = start + table.length;
      await load(text, 0);
      await cell(0, 1).click();
      await page.keyboard.press("Escape");
      expect([await active(), await head()]).toEqual(["editor", end]);
      await cell(0, 1).click();
      await page.keyboard.press("ArrowUp");
      expect([await active(), await head()]).toEqual(["editor", start]);
      await cell(0, 0).click();
      await page.keyboard.press("ArrowDown");
      expect(await active()).toBe("cell 1,0");
      await page.keyboard.press("ArrowDown");
      expect([await active(), await head()]).toEqual(["editor", end]);
      await page.click(".cm-md-table-source");
      expect(await head()).toBe(start + 2);
      await page.waitForSelector(".cm-md-table-widget", { state: "detached" });
    });

    it("writes nothing in a read-only editor but still moves between cells", async () => {
      await load(`${table}\n\nafter`, 0, true);
      expect(await cell(1, 0).evaluate((input: HTMLInputElement) => input.readOnly)).toBe(true);
      await cell(1, 0).click();
      await page.keyboard.type("zz");
      await page.keyboard.press("Tab");
      expect(await active()).toBe("cell 1,1");
      await page.keyboard.press("Tab");
      expect(await doc()).toBe(`${table}\n\nafter`);
    });

    it("writes the right cell after text typed above the table moved it", async () => {
      await load(`intro\n\n${table}`, 0);
      await page.keyboard.type("more ");
      await cell(1, 1).click();
      await page.keyboard.press("End");
      await page.keyboard.type("!");
      expect(await doc()).toBe("more intro\n\n| a | b |\n| --- | --- |\n| c | d! |");
    });
  });

  it("toggles a task box with a click, also after it moved, and never in a read-only editor", async () => {
    await load("intro\n\n- [ ] task\n- [x] done", 0);
    await page.keyboard.type("more ");
    await page.locator(".cm-md-checkbox").first().click();
    expect(await doc()).toBe("more intro\n\n- [x] task\n- [x] done");
    await load("- [ ] task\n\nx", 12, true);
    await page.locator(".cm-md-checkbox").click();
    expect(await doc()).toBe("- [ ] task\n\nx");
  });

  it("steps the caret over bullets, task boxes and inline maths", async () => {
    await load("x\n- one\n- [ ] two\n\nzz");
    await page.evaluate(() => window.preview.view().dispatch({ selection: { anchor: 4 } }));
    await page.keyboard.press("ArrowLeft");
    expect(await head()).toBe(2);
    await page.evaluate(() => window.preview.view().dispatch({ selection: { anchor: 14 } }));
    await page.keyboard.press("ArrowLeft");
    expect(await head()).toBe(8);
    // Vertical motion never lands inside a formula.
    const text = "0123456789012345678901234567890\nab $\\alpha + \\beta + \\gamma$ cd";
    await load(text, 8);
    await page.waitForSelector(".cm-md-math-inline math");
    await page.keyboard.press("ArrowDown");
    const from = text.indexOf("$");
    const to = text.lastIndexOf("$") + 1;
    const at = await head();
    expect(at <= from || at >= to).toBe(true);
  });

  it("renders the formulas that come into view after the task that drew them, never inside it", async () => {
    // KaTeX is loaded first: only the order of the work decides what follows.
    await load("warm $w$\n");
    await page.waitForSelector(".cm-md-math-inline math");
    const salt = Date.now();
    const doc = Array.from({ length: 20 }, (_, i) => `Line ${i}: $x_{${i}}^{${salt}} + \\sqrt{${i}}$`).join("\n\n");
    const drawn = await page.evaluate(async (d) => {
      window.preview.load(d, 0);
      // Every microtask of this task: a render run here would hold back the frame.
      for (let i = 0; i < 100; i++) await Promise.resolve();
      return {
        widgets: document.querySelectorAll(".cm-md-math-inline").length,
        rendered: document.querySelectorAll(".cm-md-math-inline math").length,
      };
    }, doc);
    expect(drawn.widgets).toBeGreaterThan(10);
    expect(drawn.rendered).toBe(0);
    await page.waitForFunction((n) => document.querySelectorAll(".cm-md-math-inline math").length === n, drawn.widgets);
    expect(await page.locator(".cm-md-pending").count()).toBe(0);
  });

  it("keeps marks hidden and revealed as a fresh pass would through real caret moves", async () => {
    const part = (i: number) =>
      [
        `## Part ${i} **strong ${i}**`,
        "",
        `Text with *em*, \`code\`, [a link](https://e.x/${i}) and $x_${i}$ over`,
        "two lines of **one paragraph",
        "here** ending.",
        "",
        "- item",
        "- [x] done",
        "",
        "> quoted *text*",
        "",
        "```js",
        `let v = ${i};`,
        "```",
        "",
        "---",
        "",
      ].join("\n");
    await load(Array.from({ length: 40 }, (_, i) => part(i)).join("\n"), 0);
    const keys = [
      ...Array.from({ length: 40 }, (_, i) => (i % 5 === 4 ? "ArrowRight" : "ArrowDown")),
      "End", "Home", "Shift+ArrowDown", "Shift+ArrowDown", "ArrowUp", "PageDown", "ArrowDown", "ArrowDown",
      "Control+End", "ArrowUp", "ArrowUp", "Shift+ArrowUp", "PageUp", "Control+Home", "ArrowDown",
    ];
    for (const [index, key] of keys.entries()) {
      await page.keyboard.press(key);
      expect(await page.evaluate(() => window.preview.staleDecorations()), `after key ${index} (${key})`).toEqual([]);
    }
  });

  it("keeps the preview a fresh pass would give while caret moves and scrolls bring new lines into view", async () => {
    const part = (i: number) =>
      [
        `## Part ${i}`,
        "",
        `Text with *em* and **strong ${i}** over`,
        "two lines, then $x_${i}$.",
        "",
        "| a | b |",
        "| --- | --- |",
        `| ${i} | *c* |`,
        "",
        "$$",
        `y = ${i}`,
        "$$",
        "",
        "- item",
        "  - [ ] task",
        "",
        "> quoted",
        "",
      ].join("\n");
    await load(Array.from({ length: 60 }, (_, i) => part(i)).join("\n"), 0);
    const check = async (label: string) =>
      expect(await page.evaluate(() => window.preview.staleDecorations()), label).toEqual([]);
    // Down past the bottom of the view and back up, the caret crossing tables and formulas.
    for (let i = 0; i < 90; i++) {
      await page.keyboard.press(i % 7 === 6 ? "ArrowRight" : "ArrowDown");
      await check(`after key ${i} down`);
    }
    for (let i = 0; i < 30; i++) {
      await page.keyboard.press("ArrowUp");
      await check(`after key ${i} up`);
    }
    // Scrolled without moving the caret.
    for (const step of [300, 300, -900, 2000]) {
      await page.evaluate((by) => (window.preview.view().scrollDOM.scrollTop += by), step);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await check(`after a scroll by ${step}`);
    }
    expect(await page.evaluate(() => window.preview.viewportMoves)).toBeGreaterThan(5);
  });

  it("folds a heading section from its toggle and unfolds it from the placeholder", async () => {
    const text = "# A\n\nunder a\n\n## A1\n\nmore\n\n# B\n\nunder b";
    await load(text, text.length);
    await page.locator(".cm-md-fold-toggle").first().click();
    await page.waitForSelector(".cm-md-fold-placeholder");
    expect(await page.textContent(".cm-content")).not.toContain("more");
    expect(await page.getAttribute(".cm-md-fold-toggle", "aria-expanded")).toBe("false");
    await page.click(".cm-md-fold-placeholder");
    await page.waitForSelector(".cm-md-fold-placeholder", { state: "detached" });
    expect(await page.textContent(".cm-content")).toContain("more");
  });

  it("applies stored folds after start and saves the fold list on every change", async () => {
    const text = "# A\n\nunder a\n\n# B\n\nunder b\n\n# C";
    const b = text.indexOf("# B");
    await page.evaluate(([t, at]) => window.preview.loadWithFolds(t as string, [(at as number) + 1, 9999]), [text, b] as const);
    await page.waitForSelector(".cm-md-fold-placeholder");
    expect(await page.textContent(".cm-content")).not.toContain("under b");
    // Applying the stored list is not a change to save.
    expect(await page.evaluate(() => window.preview.savedFolds)).toEqual([]);
    await page.locator(".cm-md-fold-toggle").first().click();
    expect(await page.evaluate(() => window.preview.savedFolds)).toEqual([[0, b]]);
  });

  it("moves the widget window with a scroll through a 1 MiB note", async () => {
    const section = (n: number) => `## Part ${n}\n\n${"Some filler words for the note. ".repeat(60)}\n\n| k | v |\n| --- | --- |\n| ${n} | x |\n\n`;
    let text = "";
    for (let n = 0; text.length < 1024 * 1024; n++) text += section(n);
    await page.evaluate((t) => window.preview.load(t, 0), text);
    for (const fraction of [0.5, 1]) {
      await page.evaluate((f) => {
        const scroller = window.preview.view().scrollDOM;
        scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) * f;
      }, fraction);
      await page.waitForFunction(() => {
        const view = window.preview.view();
        const { from, to } = window.preview.widgetWindow();
        return view.viewport.from >= from && view.viewport.to <= to && from > 0;
      });
      await page.waitForFunction(() => {
        const view = window.preview.view();
        const box = view.scrollDOM.getBoundingClientRect();
        return [...document.querySelectorAll(".cm-md-table-widget")].some((el) => {
          const r = el.getBoundingClientRect();
          return r.bottom > box.top && r.top < box.bottom;
        });
      });
    }
    const last = await page.evaluate(() => window.preview.widgetWindow());
    expect(last.to).toBe(text.length);
  });

  it("holds a token refresh back while an input-method composition runs", async () => {
    await page.evaluate(() => window.preview.loadGated("```rust\nfn main() { let held = 1; }\n```\n\ntype here", 50));
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "か", selectionStart: 1, selectionEnd: 1 });
    await page.waitForFunction(() => window.preview.view().composing);
    await page.evaluate(() => window.preview.releaseTokens());
    await page.waitForFunction(() => window.preview.tokensDelivered);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    expect(await page.locator(".cm-tok-keyword").count()).toBe(0);
    await cdp.send("Input.insertText", { text: "か" });
    await page.waitForSelector(".cm-tok-keyword");
    expect(await doc()).toContain("type hereか");
    await cdp.detach();
  });

  it("shows the missing-image placeholder for a refused, a missing and a blocked image", async () => {
    const png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
    await load(`![svg](data:image/svg+xml;base64,AAAA) ![gone](${harness.origin}/no-such.png) ![down](http://127.0.0.1:9/x.png) ![](${png})\n\nx`);
    await page.waitForFunction(() => document.querySelectorAll(".cm-md-image-missing").length === 3);
    const shown = await page.$$eval(".cm-md-image", (spans) => spans.map((s) => (s.querySelector("img") ? "img" : s.textContent)));
    expect(shown).toEqual(["svg", "gone", "down", "img"]);
  });

  it("draws a diagram light, dark and light again with two renders", async () => {
    await page.evaluate(() => {
      window.preview.clearCaches();
      window.preview.diagramRenders = 0;
    });
    const source = "```mermaid\ngraph LR\n  Light-->Dark\n```\n\nx";
    await load(source);
    const svgFill = async () => {
      await page.waitForSelector(".cm-md-diagram:not(.cm-md-pending) svg");
      return page.$eval(".cm-md-diagram svg", (svg) => svg.querySelector("style")?.textContent ?? "");
    };
    const light = await svgFill();
    await page.evaluate(() => window.preview.setAppearance("dark"));
    await page.waitForFunction(() => window.preview.diagramRenders === 2);
    const dark = await svgFill();
    await page.evaluate(() => window.preview.setAppearance("light"));
    const lightAgain = await svgFill();
    expect(light).not.toBe(dark);
    expect(lightAgain).toBe(light);
    expect(await page.evaluate(() => window.preview.diagramRenders)).toBe(2);
    expect(await page.locator("[id^='dnotes-mermaid-'], body > [id^='notes-mermaid-']").count()).toBe(0);
  });

  it("shows a diagram's error in its place and leaves none of Mermaid's drawing in the page", async () => {
    await load("```mermaid\nthis is not a diagram\n```\n\nx");
    await page.waitForSelector(".cm-md-diagram.cm-md-render-error");
    const text = await page.textContent(".cm-md-diagram");
    expect(text).not.toContain("\n");
    expect(text?.length).toBeGreaterThan(0);
    expect(await page.locator("body > :not(#editor)").evaluateAll((els) => els.filter((e) => e.tagName !== "SCRIPT").length)).toBe(0);
  });
});
