// Seeded notes of about 2 KB for the export and palette benchmarks: a heading, paragraphs of
// common words, now and then a tag; one in ten archived, one in twenty shared with the user.
export interface BenchNote {
  readonly body: string;
  readonly archived: boolean;
  readonly trashed: boolean;
  readonly sharedWithMe: boolean;
  readonly ownerIsYou: boolean;
  readonly pending: Record<string, never>;
}

const words = ["plan", "idea", "list", "draft", "notes", "recipe", "meeting", "garden", "trip", "book", "budget", "café", "review", "sketch", "travel", "kitchen"];

function seeded(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
}

/** `count` notes from `seed`; `salt` makes every body new (no summary cache can know it). */
export function benchNotes(count: number, seed = 7, salt = ""): BenchNote[] {
  const random = seeded(seed);
  const word = () => words[Math.floor(random() * words.length)]!;
  const notes: BenchNote[] = [];
  for (let i = 0; i < count; i++) {
    const lines = [`# ${word()} ${word()} ${i + 1}${salt}`];
    let size = lines[0]!.length;
    while (size < 2000) {
      const line = Array.from({ length: 8 + Math.floor(random() * 8) }, word).join(" ") + (random() < 0.1 ? ` #${word()}` : "");
      lines.push(line);
      size += line.length + 1;
    }
    const shared = random() < 0.05;
    notes.push({ body: lines.join("\n"), archived: random() < 0.1, trashed: false, sharedWithMe: shared, ownerIsYou: !shared, pending: {} });
  }
  return notes;
}
