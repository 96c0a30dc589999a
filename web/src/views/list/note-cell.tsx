// One row of the note list, and the texts with their query matches marked.
import { memo, type CSSProperties } from "react";
import { Icon, PeopleStack, formatList, type AvatarPerson } from "../../ui";
import { hasPending } from "../../store/local-note.ts";
import { displayTitle, excerptAround, highlightMatches, relativeDate, rowText, type ListItem } from "../library";

export function HighlightedText({ text, query }: { text: string; query: string }) {
  return (
    <>
      {highlightMatches(text, query).map((segment, index) => (segment.match ? <mark key={index}>{segment.text}</mark> : segment.text))}
    </>
  );
}

export interface NoteCellProps {
  readonly item: ListItem;
  readonly query: string;
  readonly selected: boolean;
  readonly shared: boolean;
  /** Whom a shared note is shown shared with (empty while not known). */
  readonly people: readonly AvatarPerson[];
  /** Why the note's changes cannot reach the server, when the sync engine knows. */
  readonly problem?: string | null;
  readonly now: number;
  readonly position: number;
  readonly size: number;
  readonly onSelect: (key: string) => void;
  /** A right click on the row: the row is the menu's anchor. */
  readonly onContextMenu: (anchor: HTMLElement, key: string) => void;
  /** Placement of a row held mounted outside the list's window (the selected one). */
  readonly style?: CSSProperties;
}

export function noteCellName(item: ListItem, now: number, people: readonly AvatarPerson[] = []): string {
  const { note, derived } = item;
  const parts = [displayTitle(derived), relativeDate(note.updatedAt, now)];
  if (derived.todos.total > 0) parts.push(`${derived.todos.done} of ${derived.todos.total} todos`);
  if (people.length > 0) parts.push(`shared with ${formatList(people.map((person) => person.name))}`);
  if (note.pinned) parts.push("pinned");
  return parts.join(", ");
}

export const NoteCell = memo(function NoteCell({ item, query, selected, shared, people, problem, now, position, size, onSelect, onContextMenu, style }: NoteCellProps) {
  const { note, derived } = item;
  const shownPeople = shared ? people : [];
  const searching = query.trim() !== "";
  const text = searching ? rowText(excerptAround(derived.plain, query)) : derived.excerpt;
  return (
    <article
      id={`cell-${note.key}`}
      className={selected ? "cell selected" : "cell"}
      role="option"
      aria-selected={selected}
      aria-setsize={size}
      aria-posinset={position}
      aria-label={noteCellName(item, now, shownPeople)}
      style={style}
      onClick={() => onSelect(note.key)}
      onContextMenu={(event) => {
        event.preventDefault();
        onContextMenu(event.currentTarget, note.key);
      }}
    >
      <div className="cell-title">
        {note.pinned && <Icon name="pin" size="sm" className="pin" />}
        <span className={derived.title === "" ? "untitled" : undefined}>
          <HighlightedText text={displayTitle(derived)} query={query} />
        </span>
      </div>
      <div className="x">
        <HighlightedText text={text} query={query} />
      </div>
      <div className="ft">
        <time dateTime={note.updatedAt}>{relativeDate(note.updatedAt, now)}</time>
        {derived.todos.total > 0 && (
          <span className="todos">
            <Icon name="todo" size="xs" />
            {derived.todos.done}/{derived.todos.total}
          </span>
        )}
        {derived.hasImages && <Icon name="image" size="xs" label="Has image" />}
        {hasPending(note) && (
          <span className="unsynced" title={problem ?? "Saved on this device, not synced yet"}>
            <Icon name="sync" size="xs" label="Not synced yet" />
          </span>
        )}
        <PeopleStack people={shownPeople} size="sm" />
      </div>
    </article>
  );
});
