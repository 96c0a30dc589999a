// The render services behind the widgets: the shared cache, the image and fence-language
// rules, the code highlighter over the real language list, real KaTeX, and the diagram
// renderer over a stand-in for Mermaid (which needs a browser).
import { languages } from "@codemirror/language-data";
import type { Parser } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { codeTokens, createCodeHighlighter, resolveCodeLanguage, type CodeLanguage } from "./code-highlighter";
import { resolveImageUrl } from "./image-url";
import { LruCache } from "./lru-cache";
import {
  createMathRenderer,
  createMermaidRenderer,
  katexRenderer,
  untilQuiet,
  type IdleScheduler,
  type KatexModule,
  type MathTurns,
  type MermaidModule,
} from "./render-services";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe("LruCache", () => {
  it("evicts the least recently used entry; a read counts as use", () => {
    const cache = new LruCache<number>(2);
    cache.set("a", 1);
    cache.set("b", 2);
    expect(cache.get("a")).toEqual({ value: 1 });
    cache.set("c", 3);
    expect([cache.get("a"), cache.get("b"), cache.get("c")]).toEqual([{ value: 1 }, undefined, { value: 3 }]);
  });

  it("runs one producer per key in flight and shares its answer", async () => {
    const cache = new LruCache<string>();
    const gate = deferred<string>();
    let runs = 0;
    const producer = () => (runs++, gate.promise);
    const first = cache.request("k", producer);
    const second = cache.request("k", producer);
    expect(cache.get("k")).toEqual({ pending: true });
    gate.resolve("v");
    expect(await Promise.all([first, second])).toEqual(["v", "v"]);
    expect(await cache.request("k", producer)).toBe("v");
    expect(runs).toBe(1);
  });

  it("keeps a failure until the key is requested again, then retries", async () => {
    const cache = new LruCache<string>();
    let runs = 0;
    await expect(cache.request("k", async () => (runs++, Promise.reject(new Error("down"))))).rejects.toThrow("down");
    expect(cache.get("k")?.error).toBeInstanceOf(Error);
    expect(await cache.request("k", async () => (runs++, "up"))).toBe("up");
    expect(runs).toBe(2);
  });

  it("never asks again for a stored null", async () => {
    const cache = new LruCache<string | null>();
    let runs = 0;
    expect(await cache.request("k", async () => (runs++, null))).toBeNull();
    expect(await cache.request("k", async () => (runs++, "late"))).toBeNull();
    expect(runs).toBe(1);
  });
});

describe("resolveImageUrl", () => {
  const cases: [string, string | null][] = [
    ["https://example.com/a.png", "https://example.com/a.png"],
    ["  <HTTP://example.com/a.png>  ", "HTTP://example.com/a.png"],
    ["blob:https://app/123", "blob:https://app/123"],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["DATA:IMAGE/JPEG;base64,AAAA", "DATA:IMAGE/JPEG;base64,AAAA"],
    ["data:image/avif;base64,AAAA", "data:image/avif;base64,AAAA"],
    ["data:image/svg+xml;base64,AAAA", null],
    ["data:image/png,AAAA", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["images/local.png", null],
    ["", null],
  ];
  it.each(cases)("%s", (url, expected) => expect(resolveImageUrl(url)).toBe(expected));
});

describe("resolveCodeLanguage", () => {
  const cases: [string, string | null][] = [
    ["python", "Python"],
    ["{.python}", "Python"],
    ["{ .python }", "Python"],
    ["language-python", "Python"],
    ["lang-js", "JavaScript"],
    ["py3", "Python"],
    ["golang", "Go"],
    ["shell-session", "Shell"],
    ["tsql", "MS SQL"],
    ["vbnet", "VB.NET"],
    ["objectivec", "Objective-C"],
    ["rs", "Rust"],
    ["RS", "Rust"],
    ["js title=a.js", "JavaScript"],
    ["python{1,3}", "Python"],
    ["ts:file.ts", "TypeScript"],
    ["text", null],
    ["Output", null],
    ["nohighlight", null],
    ["no-such-language", null],
    ["", null],
    ["{}", null],
  ];
  it.each(cases)("%s", (info, expected) => expect(resolveCodeLanguage(languages, info)?.name ?? null).toBe(expected));
});

describe("code highlighting", () => {
  async function parserOf(name: string): Promise<Parser> {
    const language = languages.find((l) => l.name === name)!;
    return (await language.load()).language.parser;
  }

  it("turns a tree into token groups, the first class of a range winning", async () => {
    const tokens = codeTokens(await parserOf("JavaScript"), "const f = (x) => 1; // c\nf('s');");
    const code = "const f = (x) => 1; // c\nf('s');";
    expect(tokens.map((t) => `${code.slice(t.from, t.to)}:${t.group}`)).toEqual([
      "const:keyword", "f:variable", "=:punctuation", "(:punctuation", "x:variable", "):punctuation",
      "=>:punctuation", "1:number", ";:punctuation", "// c:comment", "f:function", "(:punctuation",
      "'s':string", "):punctuation", ";:punctuation",
    ]);
  });

  // A language list that records which languages were loaded, over two real ones.
  function countingList() {
    const loads: string[] = [];
    let listLoads = 0;
    const wrap = (l: (typeof languages)[number]): CodeLanguage => ({
      name: l.name,
      alias: l.alias,
      extensions: l.extensions,
      get support() {
        return l.support;
      },
      load: () => (loads.push(l.name), l.load()),
    });
    const list = languages.filter((l) => l.name === "Python" || l.name === "Rust").map(wrap);
    return { loads, listLoads: () => listLoads, load: async () => (listLoads++, list) };
  }

  it("knows nothing before its first request, then answers small code at once", async () => {
    const { loads, listLoads, load } = countingList();
    const highlight = createCodeHighlighter(load, { syncLimit: 20 });
    expect(highlight.peek!("x = 1", "python")).toBeUndefined();
    expect(listLoads()).toBe(0);
    expect((await highlight("x = 1", "python"))?.map((t) => t.group)).toEqual(["variable", "punctuation", "number"]);
    expect(highlight.peek!("y = 2", "py3")?.length).toBe(3);
    expect(highlight.peek!("y = 2" + " ".repeat(20), "python")).toBeUndefined();
    expect(highlight.peek!("y", "cobol")).toBeNull();
    expect(await highlight("y", "cobol")).toBeNull();
    expect(await highlight("y", "text")).toBeNull();
    expect([listLoads(), loads]).toEqual([1, ["Python"]]);
  });

  it("has a default synchronous limit of 12,000 units", async () => {
    const { load } = countingList();
    const highlight = createCodeHighlighter(load);
    await highlight("x", "python");
    expect(highlight.peek!("x".repeat(12_000), "python")).toHaveLength(1);
    expect(highlight.peek!("x".repeat(12_001), "python")).toBeUndefined();
  });

  it("treats a failed list or language load as no highlighting", async () => {
    const failing = createCodeHighlighter(() => Promise.reject(new Error("offline")));
    expect(await failing("x", "python")).toBeNull();
    const broken: CodeLanguage = { name: "Python", alias: [], extensions: [], load: () => Promise.reject(new Error("404")) };
    const highlight = createCodeHighlighter(async () => [broken]);
    expect(await highlight("x", "python")).toBeNull();
    expect(highlight.peek!("x", "python")).toBeNull();
  });
});

describe("katexRenderer", () => {
  it("renders MathML; an error marks only its own formula", async () => {
    const render = katexRenderer();
    const good = await render("x^2", false);
    expect(good).toContain("<math");
    expect(good).not.toContain("katex-error");
    const block = await render("\\frac{a}{b}", true);
    expect(block).toContain('display="block"');
    const bad = await render("\\frac{a}{", false);
    expect(bad).toContain("katex-error");
    expect(await render("y", false)).not.toContain("katex-error");
  });
});

describe("the math renderer's turns, over a stand-in for KaTeX", () => {
  // Turns released by hand; each stand-in render takes 3 ms of a clock that only it moves.
  function setup(load?: () => Promise<KatexModule>) {
    const turns: (() => void)[] = [];
    let clock = 0;
    const rendered: string[] = [];
    const katex: KatexModule = {
      renderToString(tex) {
        clock += 3;
        rendered.push(tex);
        if (tex === "throws") throw new Error("bad");
        return `<math>${tex}</math>`;
      },
    };
    const timing: MathTurns = { nextTurn: () => new Promise((resolve) => turns.push(resolve)), sliceMs: 4, now: () => clock };
    const renderer = createMathRenderer(load ?? (async () => katex), "mathml", timing);
    // Each answer settled at once (a failure is a value here, never an unhandled rejection).
    const render = (tex: string, display: boolean) =>
      renderer(tex, display).then(
        (html) => html,
        (error: Error) => `failed: ${error.message}`,
      );
    const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
    const turn = async () => {
      turns.shift()?.();
      await settle();
    };
    return { render, rendered, turn, settle, pendingTurns: () => turns.length };
  }

  it("renders nothing in the task that asked and then a slice's worth per turn, in the order asked", async () => {
    const s = setup();
    const answers = ["a", "b", "c", "d", "throws"].map((tex) => s.render(tex, false));
    await s.settle();
    expect(s.rendered).toEqual([]);
    await s.turn();
    expect(s.rendered).toEqual(["a", "b"]);
    // A formula asked meanwhile waits for its own later turn, after those asked before it.
    const late = s.render("e", true);
    await s.turn();
    expect(s.rendered).toEqual(["a", "b", "c", "d"]);
    await s.turn();
    await s.turn();
    expect(s.rendered).toEqual(["a", "b", "c", "d", "throws", "e"]);
    expect(await Promise.all(answers)).toEqual(["<math>a</math>", "<math>b</math>", "<math>c</math>", "<math>d</math>", "failed: bad"]);
    expect(await late).toBe("<math>e</math>");
    expect(s.pendingTurns()).toBe(0);
  });

  it("fails the formulas waiting on a failed load and loads again for the next one", async () => {
    let loads = 0;
    const s = setup(async () => {
      if (++loads === 1) throw new Error("offline");
      return { renderToString: (tex: string) => `<math>${tex}</math>` };
    });
    const first = [s.render("a", false), s.render("b", false)];
    await s.turn();
    expect(await Promise.all(first)).toEqual(["failed: offline", "failed: offline"]);
    const again = s.render("c", false);
    await s.turn();
    expect(await again).toBe("<math>c</math>");
    expect(loads).toBe(2);
  });
});

describe("mermaidRenderer over a stand-in", () => {
  function standIn() {
    const calls: string[] = [];
    const gates: ReturnType<typeof deferred<void>>[] = [];
    let theme = "";
    const module: MermaidModule = {
      initialize: (config) => {
        theme = String(config.theme);
        calls.push(`init ${theme} ${config.securityLevel} ${config.startOnLoad} ${config.fontFamily}`);
      },
      render: async (id, text) => {
        const drawnUnder = theme;
        calls.push(`render ${id} ${text}`);
        const gate = deferred<void>();
        gates.push(gate);
        await gate.promise;
        if (text === "bad") throw new Error("Parse error on line 1:\nmore");
        return { svg: `<svg id="${id}" data-theme="${drawnUnder}">${text}</svg>` };
      },
    };
    let loads = 0;
    return { calls, gates, loads: () => loads, load: async () => (loads++, module) };
  }

  it("initialises per appearance and numbers its renders from notes-mermaid-1", async () => {
    const s = standIn();
    const render = createMermaidRenderer(s.load);
    const a = render("a", "light");
    await new Promise((r) => setTimeout(r, 0));
    s.gates[0].resolve();
    expect(await a).toBe('<svg id="notes-mermaid-1" data-theme="neutral">a</svg>');
    const b = render("b", "light");
    await new Promise((r) => setTimeout(r, 0));
    s.gates[1].resolve();
    await b;
    expect(s.calls).toEqual([
      "init neutral strict false inherit",
      "render notes-mermaid-1 a",
      "render notes-mermaid-2 b",
    ]);
    expect(s.loads()).toBe(1);
  });

  it("starts each render only once the page is quiet, one turn after the other", async () => {
    const s = standIn();
    const quiet: ReturnType<typeof deferred<void>>[] = [];
    const render = createMermaidRenderer(s.load, () => {
      const gate = deferred<void>();
      quiet.push(gate);
      return gate.promise;
    });
    const a = render("a", "light");
    const b = render("b", "light");
    const settle = () => new Promise((r) => setTimeout(r, 0));
    await settle();
    expect([quiet.length, s.gates.length]).toEqual([1, 0]);
    quiet[0].resolve();
    await settle();
    // The second turn waits for its own quiet period only after the first render is done.
    expect([quiet.length, s.gates.length]).toEqual([1, 1]);
    s.gates[0].resolve();
    await a;
    await settle();
    quiet[1].resolve();
    await settle();
    s.gates[1].resolve();
    expect(await b).toContain("notes-mermaid-2");
  });

  it("takes a quiet period as one with no frame due, or the limit", async () => {
    // Idle periods of the given lengths, one per callback, on a clock that moves 100 ms each.
    const run = async (periods: number[], limitMs: number) => {
      let clock = 0;
      let asked = 0;
      const schedule: IdleScheduler = (callback, { timeout }) => {
        const period = periods[asked++] ?? 0;
        clock += 100;
        queueMicrotask(() => callback({ timeRemaining: () => period, didTimeout: timeout <= 0 }));
      };
      await untilQuiet(limitMs, schedule, () => clock);
      return asked;
    };
    const cases = [
      { name: "a long idle period at once", periods: [49], limitMs: 1500, asked: 1 },
      { name: "short ones between frames, then a long one", periods: [4, 9, 12, 45], limitMs: 1500, asked: 4 },
      { name: "never a long one: the limit", periods: [], limitMs: 350, asked: 4 },
    ];
    for (const c of cases) expect(await run(c.periods, c.limitMs), c.name).toBe(c.asked);
    // A page without idle callbacks renders at once.
    await untilQuiet(1500, undefined);
  });

  it("draws two overlapping renders in two appearances each under its own theme", async () => {
    const s = standIn();
    const render = createMermaidRenderer(s.load);
    const light = render("x", "light");
    const dark = render("x", "dark");
    const bad = render("bad", "dark");
    for (let i = 0; i < 3; i++) {
      while (s.gates.length <= i) await new Promise((r) => setTimeout(r, 0));
      s.gates[i].resolve();
    }
    expect(await light).toContain('data-theme="neutral"');
    expect(await dark).toContain('data-theme="dark"');
    await expect(bad).rejects.toThrow("Parse error");
    expect(s.calls).toEqual([
      "init neutral strict false inherit",
      "render notes-mermaid-1 x",
      "init dark strict false inherit",
      "render notes-mermaid-2 x",
      "render notes-mermaid-3 bad",
    ]);
  });
});
