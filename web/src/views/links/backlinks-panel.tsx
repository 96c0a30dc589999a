// "Linked from": the notes whose links point at the open note, a page at a time.
import { useEffect, useId, useState } from "react";
import { useServerQuery, type BacklinkPage } from "../../api";
import { Icon } from "../../ui";
import { relativeDate } from "../library";

type Backlink = BacklinkPage["items"][number];

export type BacklinkLoader = (serverId: string, cursor: string | null, limit: number) => Promise<BacklinkPage>;

export interface BacklinksPanelProps {
  readonly serverId: string | null;
  readonly offline: boolean;
  readonly pageSize?: number;
  readonly load: BacklinkLoader;
  readonly onOpen: (item: Backlink) => void;
}

export function backlinkCountText(count: number, more: boolean): string {
  return `${more ? "more than " : ""}${count} ${count === 1 ? "note" : "notes"}`;
}

export function BacklinksPanel({ serverId, offline, pageSize = 50, load, onOpen }: BacklinksPanelProps) {
  const headingId = useId();
  const key = serverId !== null && !offline ? `backlinks:${serverId}:${pageSize}` : null;
  const first = useServerQuery(key, () => load(serverId!, null, pageSize));
  // Later pages belong to the key they were loaded for; a new key starts from the first page.
  const [more, setMore] = useState<{ key: string; items: Backlink[]; cursor: string | null } | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const [open, setOpen] = useState(false);
  useEffect(() => setOpen(false), [serverId]);

  const page = key !== null && first.data ? first.data : null;
  if (key === null || !page) return null;
  const extra = more && more.key === key ? more : null;
  const items = extra ? [...page.items, ...extra.items] : page.items;
  const cursor = extra ? extra.cursor : page.nextCursor;
  if (items.length === 0) return null;
  const hasMore = cursor !== null;
  const countText = backlinkCountText(items.length, hasMore);

  const showMore = () => {
    if (cursor === null || loadingMore) return;
    const forKey = key;
    setLoadingMore(true);
    load(serverId!, cursor, pageSize).then(
      (next) => {
        setLoadingMore(false);
        setMore((previous) => ({
          key: forKey,
          items: [...(previous && previous.key === forKey ? previous.items : []), ...next.items],
          cursor: next.nextCursor,
        }));
      },
      // A failed page leaves the list as it was; the button tries again.
      () => setLoadingMore(false),
    );
  };

  return (
    <section className="backlinks" aria-labelledby={headingId}>
      <h2 id={headingId} className="sr-only">
        Linked from
      </h2>
      <button type="button" className="bl-toggle" aria-expanded={open} aria-label={`Linked from, ${countText}`} onClick={() => setOpen(!open)}>
        <Icon name={open ? "chevronDown" : "chevronRight"} size="sm" />
        <span>Linked from</span>
        <span className="bl-count" aria-hidden="true">
          {items.length}
          {hasMore ? "+" : ""}
        </span>
      </button>
      {open && (
        <>
          <ul className="bl-panel" aria-label="Linked from">
            {items.map((item) => (
              <li key={item.noteId}>
                <button type="button" className="bl-row" onClick={() => onOpen(item)}>
                  <Icon name="note" size="sm" />
                  <span className="bl-title">{item.title === "" ? "Untitled" : item.title}</span>
                  <span className="bl-date">{relativeDate(item.updatedAt)}</span>
                </button>
              </li>
            ))}
          </ul>
          {hasMore && (
            <button type="button" className="btn quiet bl-more" disabled={loadingMore} onClick={showMore}>
              Show more
            </button>
          )}
        </>
      )}
    </section>
  );
}
