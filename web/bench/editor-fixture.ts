// Notes for the editor benchmark and the policy page: the model corpus at 1 MiB with what it
// lacks for the live preview (diagrams, many distinct formulas, a long code block, lines in
// right-to-left scripts), and small notes for the policy check and the churn.
import { noteText } from "./corpus";

let fixture: string | null = null;

function spread(base: string, extras: string[]): string {
  const blocks = base.split("\n\n");
  const step = Math.max(1, Math.floor(blocks.length / (extras.length + 1)));
  const out: string[] = [];
  let next = 0;
  blocks.forEach((block, index) => {
    out.push(block);
    if (index % step === step - 1 && next < extras.length) out.push(extras[next++]);
  });
  while (next < extras.length) out.push(extras[next++]);
  return out.join("\n\n");
}

function longCode(units: number): string {
  const lines: string[] = [];
  for (let i = 0, size = 0; size < units; i++) {
    const line = `export function step${i}(value: number): number { return value * ${i} + ${i % 7}; } // step ${i}`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n").slice(0, units);
}

/** The 1 MiB benchmark note (built once). */
export function editorFixture(): string {
  if (fixture) return fixture;
  const extras: string[] = [];
  for (let i = 0; i < 20; i++) extras.push(`\`\`\`mermaid\ngraph TD\n  Start${i}[Step ${i}] --> Check${i}{Ok?}\n  Check${i} -->|yes| Done${i}\n\`\`\``);
  for (let i = 0; i < 600; i++) {
    extras.push(i % 4 === 0 ? `$$\n\\sum_{k=0}^{${i}} k^2 = \\frac{${i}(${i}+1)(2\\cdot${i}+1)}{6}\n$$` : `Formula ${i}: $x_{${i}}^2 + \\sqrt{${i}}$ in a sentence.`);
  }
  extras.push(`\`\`\`ts\n${longCode(15000)}\n\`\`\``);
  for (let i = 0; i < 40; i++) extras.push(i % 2 ? `שורה ${i} בעברית עם מילים נוספות` : `${i}. سطر باللغة العربية مع كلمات`);
  const base = noteText(1024 * 1024 - extras.join("\n\n").length);
  fixture = spread(base, extras);
  return fixture;
}

/** A short note that draws formulas, a diagram and code under the page's policy. */
export function policyFixture(): string {
  return [
    "# Policy check",
    "Inline $e^{i\\pi} + 1 = 0$ and a block:",
    "$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$",
    "```mermaid\ngraph LR\n  A[Start] --> B{Choice}\n  B -->|one| C[End]\n```",
    "```python\ndef greet(name):\n    return f\"hello {name}\"\n```",
    "![picture](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=)",
    "end",
  ].join("\n\n");
}

/** The i-th other note for the churn: two formulas and a diagram at its top, then 50,000
 *  units of the corpus, so that opening it draws them. */
export function otherNote(i: number): string {
  return [
    `# Other note ${i}`,
    `$$\nx^{${i}} + y^{${i}}\n$$`,
    `Other ${i}: $a_{${i}} b$.`,
    `\`\`\`mermaid\ngraph TD\n  N${i} --> M${i}\n\`\`\``,
    noteText(50_000, 100 + i),
  ].join("\n\n");
}

/** The texts the hostile and long-note keystroke bench types into, by name. */
export const typingTexts = {
  /** A list nested 10,000 deep on one line. */
  deepList: () => `${"- ".repeat(10_000)}x`,
  /** A quote nested 20,000 deep on one line (40 KB). */
  deepQuote: () => `${"> ".repeat(20_000)}x`,
  /** About 1,000,000 units of ordinary Markdown, 12,000 lines of one paragraph. */
  longLines: () => ordinaryLines("\n"),
  /** The same lines, each its own paragraph. */
  longParagraphs: () => ordinaryLines("\n\n"),
  /** The editor bench's 1 MiB note (the corpus with formulas, diagrams and code). */
  corpus: () => editorFixture(),
} as const;

export type TypingText = keyof typeof typingTexts;

function ordinaryLines(separator: string): string {
  const lines: string[] = [];
  for (let i = 0; i < 12_000; i++) lines.push(`${i} lorem ipsum dolor sit amet **bold** _it_ \`code\` [link](https://example.org) #tag`);
  return lines.join(separator);
}
