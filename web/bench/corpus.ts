// Deterministic note-like Markdown for benchmarks: prose with inline marks, headings, lists,
// tasks, quotes, code, tables, links, tags and mentions, in the proportions of real notes.
import { seededRandom } from "../src/model/test-support";

const rng = seededRandom;

const vocabulary = (
  "the a note plan idea meeting project draft review budget design team week notes list call " +
  "write read check update client server model editor sync local store parser chunk fast"
).split(" ");
const inline = ["**bold words**", "_emphasis_", "`code()`", "[a link](https://example.org/x)", "#tag", "#work/ideas",
  "@Ann", "[[Other note]]", "==marked==", "~~gone~~", "$e^x$", "<u>under</u>", "www.example.com"];

function sentence(r: () => number): string {
  const words: string[] = [];
  const n = 6 + Math.floor(r() * 14);
  for (let i = 0; i < n; i++) words.push(r() < 0.12 ? inline[Math.floor(r() * inline.length)] : vocabulary[Math.floor(r() * vocabulary.length)]);
  const text = words.join(" ");
  return text[0].toUpperCase() + text.slice(1) + ".";
}

function block(r: () => number): string {
  const roll = r();
  if (roll < 0.45) return Array.from({ length: 1 + Math.floor(r() * 4) }, () => sentence(r)).join(" ");
  if (roll < 0.55) return `${"#".repeat(1 + Math.floor(r() * 3))} ${sentence(r).slice(0, 30)}`;
  if (roll < 0.68) return Array.from({ length: 2 + Math.floor(r() * 4) }, () => `- ${sentence(r)}`).join("\n");
  if (roll < 0.75) return Array.from({ length: 2 + Math.floor(r() * 3) }, () => `- [${r() < 0.5 ? "x" : " "}] ${sentence(r)}`).join("\n");
  if (roll < 0.8) return `> ${sentence(r)}\n> ${sentence(r)}`;
  if (roll < 0.84) return `> [!tip] ${sentence(r).slice(0, 20)}\n> ${sentence(r)}`;
  if (roll < 0.9) return "```ts\nconst value = compute(1, 2);\nif (value > 3) return value;\n```";
  if (roll < 0.94) return "| name | value |\n|---|---|\n| alpha | 1 |\n| beta | 2 |";
  if (roll < 0.97) return Array.from({ length: 3 }, (_, i) => `${i + 1}. ${sentence(r)}`).join("\n");
  return "$$\n\\int_0^1 f(x)\\,dx\n$$";
}

/** A note of about `length` UTF-16 units. */
export function noteText(length: number, seed = 1): string {
  const r = rng(seed);
  const parts: string[] = [];
  let size = 0;
  while (size < length) {
    const b = block(r);
    parts.push(b);
    size += b.length + 2;
  }
  return parts.join("\n\n").slice(0, length);
}
