// The Markdown library's link closer, kept linear in the number of links of a paragraph. At
// every `]` that closes a link, the library marks each earlier `[` of the paragraph as no longer
// able to open one, walking all the inline parts read so far: a paragraph of 12,000 links (a
// long note without blank lines) costs seconds a keystroke. Here the closer is shown only the
// parts after a floor below which no opener can still close. It gives the same tree as the library's own.
import type { InlineContext, InlineParser } from "@lezer/markdown";
import { parser as baseParser } from "@lezer/markdown";

type Parse = InlineParser["parse"];

// The parts the inline context has read: elements, and delimiters (their `type` an object).
interface Part {
  type: unknown;
  from: number;
  side?: number;
}
interface Parts {
  parts: (Part | null)[];
}

function libraryLinkEnd(): Parse {
  const internals = baseParser as unknown as { inlineParsers: Parse[]; inlineNames: string[] };
  const parse = internals.inlineParsers[internals.inlineNames.indexOf("LinkEnd")];
  if (!parse) throw new Error("the Markdown parser has no LinkEnd");
  return parse;
}

const closeLink = libraryLinkEnd();
const floors = new WeakMap<InlineContext, number>();

// A link or image opener (`[`, `![`) that may still close.
function isOpenStart(cx: InlineContext, part: Part | null): boolean {
  if (part === null || typeof part.type !== "object" || part.side === 0) return false;
  const code = cx.char(part.from);
  return code === 91 || code === 33;
}

/** The link closer (`]`), as the library's, in time linear in the paragraph's parts. */
export const linkEnd: Parse = (cx, next, start) => {
  if (next !== 93) return -1;
  const context = cx as unknown as Parts;
  const parts = context.parts;
  const floor = Math.min(floors.get(cx) ?? 0, parts.length);
  if (floor === 0) {
    const end = closeLink(cx, next, start);
    if (end >= 0) raiseFloor(cx, 0);
    return end;
  }
  const tail = parts.slice(floor);
  context.parts = tail;
  let end: number;
  try {
    end = closeLink(cx, next, start);
  } finally {
    const shown = context.parts;
    parts.length = floor;
    for (const part of shown) parts.push(part);
    context.parts = parts;
  }
  if (end >= 0) raiseFloor(cx, floor);
  return end;
};

// A link or image just closed as the last part (a link marks every link opener before it): the
// floor goes up to it, or to the first opener after the old floor that may still close.
function raiseFloor(cx: InlineContext, from: number): void {
  const parts = (cx as unknown as Parts).parts;
  const closed = parts.length - 1;
  let floor = closed;
  for (let i = from; i < closed; i++) {
    if (isOpenStart(cx, parts[i])) {
      floor = i;
      break;
    }
  }
  floors.set(cx, floor);
}
