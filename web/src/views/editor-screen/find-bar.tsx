// The find-in-note bar: the query, where the current match is, and the jumps between matches.
import { useEffect, useRef } from "react";
import { Icon } from "../../ui/icon.tsx";
import type { FindPosition } from "../editor/find-position.ts";

export interface FindBarProps {
  readonly query: string;
  readonly state: FindPosition;
  readonly onQuery: (query: string) => void;
  readonly onNext: () => void;
  readonly onPrevious: () => void;
  readonly onClose: () => void;
}

/** The polite line beside the field: nothing without a query. */
export function findPositionText(query: string, { current, total }: FindPosition): string {
  if (query === "") return "";
  if (total === 0) return "Not in this note";
  return `${current === 0 ? "–" : current} of ${total} in this note`;
}

export function FindBar({ query, state, onQuery, onNext, onPrevious, onClose }: FindBarProps) {
  const input = useRef<HTMLInputElement>(null);
  const empty = query === "";
  useEffect(() => {
    if (empty) input.current?.focus();
  }, [empty]);
  const none = state.total === 0;
  return (
    <div className="findbar" role="search" aria-label="Find in note">
      <Icon name="search" size="sm" />
      <input
        ref={input}
        type="text"
        aria-label="Find in note"
        placeholder="Find in note"
        spellCheck={false}
        value={query}
        onChange={(event) => onQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            if (event.shiftKey) onPrevious();
            else onNext();
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            onClose();
          }
        }}
      />
      <span className="pos" role="status" aria-live="polite">
        {findPositionText(query, state)}
      </span>
      <span className="sp" />
      <button type="button" className="icon-btn" aria-label="Previous match" disabled={none} onClick={onPrevious}>
        <Icon name="chevronLeft" />
      </button>
      <button type="button" className="icon-btn" aria-label="Next match" disabled={none} onClick={onNext}>
        <Icon name="chevronRight" />
      </button>
      <button type="button" className="btn quiet" onClick={onClose}>
        Done
      </button>
    </div>
  );
}
