// Word and character counts of a plain text.

export interface TextStats {
  words: number;
  characters: number;
  charactersNoSpaces: number;
  paragraphs: number;
  readingMinutes: number;
}

const wordsPerMinute = 230;

interface Segmenters {
  words: Intl.Segmenter;
  graphemes: Intl.Segmenter;
}

let segmenters: Segmenters | null | undefined;

function platformSegmenters(): Segmenters | null {
  if (segmenters === undefined) {
    segmenters =
      typeof Intl !== "undefined" && typeof Intl.Segmenter === "function"
        ? { words: new Intl.Segmenter(undefined, { granularity: "word" }), graphemes: new Intl.Segmenter() }
        : null;
  }
  return segmenters;
}

/** Whether the word and grapheme segmenters were made: making the first takes Chromium
 *  tens of milliseconds (its break data), so a page can keep that off its busiest tasks. */
export function textSegmentersReady(): boolean {
  return segmenters !== undefined;
}

const blank = /^\s*$/u;
const combining = /[^\x00-\u02ff]/;

/** Counts of a plain text; uses the platform's word and grapheme segmentation when present. */
export function textStats(plain: string, useSegmenter = true): TextStats {
  let words = 0;
  let characters = 0;
  let charactersNoSpaces = 0;
  const seg = useSegmenter ? platformSegmenters() : null;
  if (seg) {
    for (const s of seg.words.segment(plain)) if (s.isWordLike) words++;
    if (!combining.test(plain)) {
      // Below U+0300 only CR LF forms a cluster of two units; segmenting costs far more.
      const crlf = plain.match(/\r\n/g)?.length ?? 0;
      characters = plain.length - crlf;
      charactersNoSpaces = plain.length - (plain.match(/\s/g)?.length ?? 0);
    } else {
      for (const g of seg.graphemes.segment(plain)) {
        characters++;
        if (!blank.test(g.segment)) charactersNoSpaces++;
      }
    }
  } else {
    words = plain.match(/[\p{L}\p{N}][\p{L}\p{N}'’_-]*/gu)?.length ?? 0;
    characters = Array.from(plain).length;
    charactersNoSpaces = Array.from(plain.replace(/\s+/gu, "")).length;
  }
  const paragraphs = plain.split(/\n+/).filter((piece) => !blank.test(piece)).length;
  return { words, characters, charactersNoSpaces, paragraphs, readingMinutes: Math.ceil(words / wordsPerMinute) };
}
