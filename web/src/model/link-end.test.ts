import { GFM, parser as lezerParser } from "@lezer/markdown";
import { describe, expect, test } from "vitest";
import { linkEnd } from "./link-end";
import { seededRandom, treeShape } from "./test-support";

const library = lezerParser.configure(GFM);
const linear = lezerParser.configure([GFM, { parseInline: [{ name: "LinkEnd", parse: linkEnd }] }]);

describe("the linear link closer gives the library's tree", () => {
  test.each([
    { name: "links in a row", text: "[a](u) [b](v) [c][r] [d]\n\n[r]: /x" },
    { name: "an image around a link", text: "![a [b](c) d](e) and [f](g)" },
    { name: "a link inside a link", text: "[a [b](c) d](e) [f](g)" },
    { name: "an unclosed image before links", text: "![a [b](c) [d](e) ] f](g)" },
    { name: "brackets without links", text: "] [ ] [[ ]] ![ ] [a](b) ]" },
    { name: "emphasis across links", text: "*a [b](c) d* **[e](f)** _[g](h)_" },
    { name: "many links on many lines", text: Array.from({ length: 300 }, (_, i) => `${i} **b** [l](https://e.org/${i}) ![i](p) \`c\``).join("\n") },
  ])("$name", ({ text }) => {
    expect(treeShape(linear.parse(text))).toBe(treeShape(library.parse(text)));
  });

  test("on 2,000 seeded texts of brackets, links, images and emphasis", () => {
    const pieces = ["[", "]", "![", "(u)", "[r]", "a", " ", "*", "_", "`", "\\", "<", ">", "\n", "](x)", "[a](b)", "![i](p)", "**", "\n\n", "[r]: /y\n"];
    for (let seed = 1; seed <= 2_000; seed++) {
      const r = seededRandom(seed);
      let text = "";
      for (let i = 0, n = 5 + Math.floor(r() * 60); i < n; i++) text += pieces[Math.floor(r() * pieces.length)];
      expect(treeShape(linear.parse(text)), `seed ${seed}: ${JSON.stringify(text)}`).toBe(treeShape(library.parse(text)));
    }
  });
});
