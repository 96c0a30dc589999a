// The sidebar's tag tree: a tree of rows with one tab stop, moved by the arrow keys.
import { useRef, useState, type KeyboardEvent } from "react";
import { tagKey } from "../../model";
import { Icon } from "../../ui";
import { middleEllipsis, type Library, type TagNode } from "../library";
import { tabStop, tagRowName, tagRowNumber, tagTreeKey, visibleTagRows } from "./tag-rows";

export interface TagTreeProps {
  readonly nodes: readonly TagNode[];
  readonly library: Library;
  readonly onOpen: (path: string) => void;
  /** The UI store's expanded tags and its `toggleTag` action. */
  readonly expandedTags: readonly string[];
  readonly onToggle: (path: string) => void;
  readonly labelledBy?: string;
}

export function TagTree({ nodes, library, onOpen, expandedTags, onToggle, labelledBy }: TagTreeProps) {
  const rows = visibleTagRows(nodes, expandedTags);
  const [lastFocused, setLastFocused] = useState<string | null>(null);
  const refs = useRef(new Map<string, HTMLDivElement>());
  const selected = library.kind === "tag" ? tagKey(library.tag) : null;
  const stop = tabStop(rows, lastFocused, selected);

  const focusRow = (index: number) => {
    const row = rows[index];
    if (!row) return;
    setLastFocused(row.key);
    refs.current.get(row.key)?.focus();
  };

  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const result = tagTreeKey(rows, index, event.key);
    if (!result) return;
    event.preventDefault();
    if ("focus" in result) focusRow(result.focus);
    else if ("toggle" in result) onToggle(rows[result.toggle]!.node.path);
    else onOpen(rows[result.open]!.node.path);
  };

  return (
    <div role="tree" aria-labelledby={labelledBy} className="tags">
      {rows.map((row, index) => {
        const { node } = row;
        const number = tagRowNumber(row);
        const hasChildren = node.children.length > 0;
        return (
          <div
            key={row.key}
            ref={(element) => {
              if (element) refs.current.set(row.key, element);
              else refs.current.delete(row.key);
            }}
            role="treeitem"
            className="row tag"
            aria-level={row.depth + 1}
            aria-selected={row.key === selected}
            aria-expanded={hasChildren ? row.expanded : undefined}
            aria-label={tagRowName(node)}
            title={node.path}
            tabIndex={index === stop ? 0 : -1}
            style={{ paddingLeft: 8 + 18 * row.depth }}
            onFocus={() => setLastFocused(row.key)}
            onKeyDown={(event) => onKeyDown(event, index)}
            onClick={() => onOpen(node.path)}
          >
            {hasChildren ? (
              <span
                className="tw-hit"
                onClick={(event) => {
                  event.stopPropagation();
                  onToggle(node.path);
                }}
              >
                <Icon name="chevronDown" className={row.expanded ? "tw" : "tw closed"} />
              </span>
            ) : (
              <span className="tw-space" />
            )}
            <Icon name="hash" size="sm" />
            <span className="lb">{middleEllipsis(node.name)}</span>
            {number > 0 && <span className="count">{number}</span>}
          </div>
        );
      })}
    </div>
  );
}
