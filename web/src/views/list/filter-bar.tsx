// The search filters under the list's search field: the tag being searched in, three toggles and
// the time range.
import type { Library, SearchState } from "../../session/ui-store.ts";
import { Icon, MenuButton, type MenuEntry } from "../../ui";
import { libraryLabel } from "../library";

const ranges: readonly (readonly [SearchState["range"], string])[] = [
  ["any", "Any time"],
  ["week", "Past week"],
  ["month", "Past month"],
];

type Toggle = "hasTodos" | "shared" | "includeArchived";

export interface FilterBarProps {
  readonly library: Library;
  readonly search: SearchState;
  readonly onSearch: (patch: Partial<SearchState>) => void;
  /** Leaves the tag library for Notes, the search kept. */
  readonly onSearchAll: () => void;
}

export function FilterBar({ library, search, onSearch, onSearchAll }: FilterBarProps) {
  const toggles: (readonly [Toggle, string, "todo" | "people" | "archive"])[] = [
    ["hasTodos", "Has todos", "todo"],
    ["shared", "Shared", "people"],
  ];
  // Archived notes are what the Archive shows, and the Trash holds no archived note of its own.
  if (library.kind !== "archive" && library.kind !== "trash") toggles.push(["includeArchived", "Include archived", "archive"]);
  const rangeLabel = ranges.find(([range]) => range === search.range)?.[1] ?? "Any time";
  const rangeEntries = (): MenuEntry[] =>
    ranges.map(([range, label]) => ({ kind: "radio", label, checked: range === search.range, onSelect: () => onSearch({ range }) }));
  return (
    <div className="filters" role="group" aria-label="Search filters">
      {library.kind === "tag" && (
        <button type="button" className="chip on" aria-label={`Only #${library.tag}. Remove to search all tags`} onClick={onSearchAll}>
          <Icon name="hash" size="xs" />
          <span>{libraryLabel(library)}</span>
          <Icon name="close" size="xs" />
        </button>
      )}
      {toggles.map(([flag, label, icon]) => (
        <button key={flag} type="button" className="chip" aria-pressed={search[flag]} onClick={() => onSearch({ [flag]: !search[flag] })}>
          <Icon name={icon} size="xs" />
          <span>{label}</span>
        </button>
      ))}
      <MenuButton label={rangeLabel} className={search.range === "any" ? "chip" : "chip on"} align="start" entries={rangeEntries}>
        <Icon name="calendar" size="xs" />
        <span>{rangeLabel}</span>
      </MenuButton>
    </div>
  );
}
