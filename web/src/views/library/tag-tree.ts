// The sidebar's tag tree, built from the tags of the notes in no Trash or Archive.
import { tagKey, type NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { titleCollator } from "./filter-notes";

export interface TagNode {
  readonly path: string;
  readonly name: string;
  readonly count: number;
  readonly total: number;
  readonly children: readonly TagNode[];
}

export type TagSort = "name" | "count";

interface Building {
  path: string;
  name: string;
  own: Set<string>;
  all: Set<string>;
  children: Map<string, Building>;
}

function finish(level: Map<string, Building>, sort: TagSort): TagNode[] {
  const nodes = [...level.values()].map((node) => ({
    path: node.path,
    name: node.name,
    count: node.own.size,
    total: node.all.size,
    children: finish(node.children, sort),
  }));
  return nodes.sort((a, b) =>
    sort === "count" ? b.total - a.total || titleCollator.compare(a.name, b.name) : titleCollator.compare(a.name, b.name),
  );
}

export function buildTagTree(
  notes: readonly LocalNote[],
  sort: TagSort | string,
  summaryOf: (note: LocalNote) => Pick<NoteSummary, "tags">,
): TagNode[] {
  const top = new Map<string, Building>();
  // The same few segments recur across thousands of notes; their key is made once.
  const keys = new Map<string, string>();
  const keyOf = (segment: string) => {
    let key = keys.get(segment);
    if (key === undefined) keys.set(segment, (key = tagKey(segment)));
    return key;
  };
  for (const note of notes) {
    if (note.trashed || note.archived || note.pending.delete) continue;
    for (const tag of summaryOf(note).tags) {
      const segments = tag.split("/").filter((segment) => segment.trim() !== "");
      let level = top;
      let path = "";
      segments.forEach((segment, index) => {
        const key = keyOf(segment);
        let node = level.get(key);
        path = path === "" ? segment : `${path}/${segment}`;
        if (!node) {
          node = { path, name: segment, own: new Set(), all: new Set(), children: new Map() };
          level.set(key, node);
        }
        path = node.path;
        node.all.add(note.key);
        if (index === segments.length - 1) node.own.add(note.key);
        level = node.children;
      });
    }
  }
  return finish(top, sort === "count" ? "count" : "name");
}
