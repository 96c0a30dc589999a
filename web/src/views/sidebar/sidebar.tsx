// The sidebar: the libraries with their counts, the tag tree and the sync footer.
import { useDeferredValue, useEffect, useId, useMemo, useRef, useState } from "react";
import type { LocalNote } from "../../store";
import { revealNote, showSettings } from "../../app/note-commands.ts";
import { useAuthState, useNotes, usePreferences, useServices, useShortcuts, useSyncStatus, useUi } from "../../session/provider.tsx";
import { inShell } from "../../shell/bridge.ts";
import { shortcutTooltip } from "../../shortcuts/display.ts";
import { Icon, MenuButton, useNow, type IconName } from "../../ui";
import brandMark from "../../ui/brand-mark.svg";
import { LibraryIndex, noteSummaries, sameLibrary, syncAgeText, useSummaryVersion, type Library, type LibraryCounts } from "../library";
import { runInSlices } from "../list/scan-slices";
import { TagTree } from "./tag-tree";

const rows: { kind: Exclude<Library["kind"], "tag">; label: string; icon: IconName; count: keyof LibraryCounts }[] = [
  { kind: "notes", label: "Notes", icon: "notes", count: "notes" },
  { kind: "todo", label: "Todo", icon: "todo", count: "todo" },
  { kind: "inbox", label: "Inbox", icon: "at", count: "inboxUnread" },
  { kind: "archive", label: "Archive", icon: "archive", count: "archive" },
  { kind: "trash", label: "Trash", icon: "trash", count: "trash" },
];

export function SyncFooter() {
  const services = useServices();
  const { sync, auth, repo, ui } = services;
  const status = useSyncStatus();
  const signedIn = useAuthState().status === "signedIn";
  const shortcuts = useShortcuts();
  const now = useNow();
  let icon: IconName = "cloudCheck";
  let text = syncAgeText(status.lastSyncedAt, now);
  let action: { label: string; run: () => void } | null = null;
  if (!signedIn || status.phase === "signedOut") {
    icon = "info";
    text = "Signed out";
    action = { label: "Sign in", run: () => void auth.signIn() };
  } else if (status.phase === "offline") {
    icon = "wifi";
    text = status.pending > 0 ? `Offline. ${status.pending} ${status.pending === 1 ? "note" : "notes"} saved here` : "Offline";
  } else if (status.phase === "error") {
    icon = "info";
    text = "Sync paused";
    action = { label: "Retry", run: () => void sync.syncNow() };
  } else if (status.phase === "syncing" || status.pending > status.stuck) {
    icon = "sync";
    text = "Syncing…";
  } else if (status.stuck > 0) {
    // Only notes the server refused are left: say why, and lead to them.
    const stuck = sync.stuckNotes();
    const first = stuck[0] && repo.get(stuck[0].key);
    icon = "info";
    text = stuck.length === 1 ? stuck[0]!.problem.text : `${stuck.length} notes can’t sync`;
    if (first) action = { label: "Show note", run: () => revealNote(ui, first) };
  }
  return (
    <div className="sb-foot">
      <Icon name={icon} size="sm" className={icon === "cloudCheck" ? "ok" : icon === "sync" ? undefined : "warn"} />
      <span role="status" aria-live="polite" title={status.error ?? undefined}>
        {text}
      </span>
      {action && (
        <button type="button" className="link" onClick={action.run}>
          {action.label}
        </button>
      )}
      <button
        type="button"
        className="icon-btn"
        aria-label="Settings"
        {...shortcutTooltip(shortcuts, "Settings", ["settings"])}
        onClick={() => void showSettings(services, "general")}
      >
        <Icon name="gear" size="sm" />
      </button>
    </div>
  );
}

const noNotes: readonly LocalNote[] = [];

/** A first look at more notes than this is taken in slices of about `firstBuildMs` each. */
const firstBuildSlice = 1000;
const firstBuildMs = 8;
const summaryOf = (note: LocalNote) => noteSummaries.current(note).summary;
const noCounts: LibraryCounts = { notes: 0, todo: 0, inboxUnread: 0, archive: 0, trash: 0 };
const noTags: ReturnType<LibraryIndex["tagTree"]> = [];

export function Sidebar({ id = "pane-sidebar" }: { id?: string }) {
  const { ui, prefs } = useServices();
  const shortcuts = useShortcuts();
  // Counted in a render of their own after the list's: over thousands of notes, the list and
  // the counts in one task kept the first paint waiting, and so does every later change.
  const notes = useDeferredValue(useNotes().notes, noNotes);
  const library = useUi((s) => s.library);
  const expandedTags = useUi((s) => s.expandedTags);
  const { tagSort } = usePreferences();
  const tagsHeading = useId();
  // Summaries still being made count as they stand (no todos, no tags) and fill in as they land;
  // the index applies only what changed, so a landing over thousands of notes stays short.
  const summaryVersion = useSummaryVersion();
  const [index] = useState(() => new LibraryIndex());
  const seen = useRef<number | null>(null);
  // The first look at thousands of notes is one long task; it is taken in slices (the counts and
  // tags show once every note is in), and from then on the index takes what changed.
  const [built, setBuilt] = useState(false);
  // Only an index that never looked at any note: once it has, it takes changes as they come.
  const looked = useRef(false);
  const sliced = !built && !looked.current && notes.length > firstBuildSlice;
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the version stands for the summaries
  useMemo(() => {
    if (sliced) return;
    const changed = seen.current === null ? null : noteSummaries.changedSince(seen.current);
    seen.current = summaryVersion;
    if (notes.length > 0) looked.current = true;
    index.update(notes, summaryOf, changed);
  }, [notes, summaryVersion, sliced]);
  useEffect(() => {
    if (!sliced) return;
    let taken = 0;
    let version = noteSummaries.getVersion();
    let chunk = firstBuildSlice / 4;
    return runInSlices(() => {
      // Each slice takes in new notes, and the summaries that landed meanwhile of those already
      // in; the next one takes more or fewer new notes as this one was quick or slow.
      const start = performance.now();
      const from = taken;
      taken = Math.min(notes.length, taken + chunk);
      const changed = noteSummaries.changedSince(version);
      version = noteSummaries.getVersion();
      index.grow(notes, from, taken, summaryOf, changed === null ? null : [...changed]);
      const spent = performance.now() - start;
      chunk = Math.max(100, Math.round(spent < firstBuildMs / 2 ? chunk * 2 : spent > firstBuildMs ? chunk / 2 : chunk));
      if (taken < notes.length) return false;
      setBuilt(true);
      return true;
    });
  }, [notes, sliced, index]);
  // Nothing is shown of a first look not finished.
  const counts = sliced ? noCounts : index.counts;
  const tree = sliced ? noTags : index.tagTree(tagSort);
  return (
    <aside id={id} className="sb" aria-label="Library">
      <div className="sb-top" data-drag-region="">
        {!inShell() && (
          <span className="lights" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
        )}
        <span className="sb-brand">
          <img src={brandMark} alt="" width={16} height={16} />
          Orvu
        </span>
        <button
          type="button"
          className="icon-btn hide"
          aria-label="Hide sidebar"
          {...shortcutTooltip(shortcuts, "Hide sidebar", ["sidebar"])}
          onClick={() => prefs.set({ sidebarVisible: false })}
        >
          <Icon name="sidebar" />
        </button>
      </div>
      <nav className="sb-scroll" aria-label="Library and tags">
        {rows.map((row) => {
          const count = counts[row.count];
          const current = sameLibrary(library, { kind: row.kind });
          return (
            <button
              key={row.kind}
              type="button"
              className="row"
              aria-current={current ? "page" : undefined}
              onClick={() => ui.dispatch({ type: "library", library: { kind: row.kind } })}
            >
              <Icon name={row.icon} size="sm" />
              <span className="lb">{row.label}</span>
              {count > 0 &&
                (row.kind === "inbox" ? (
                  <span className="badge" aria-label={`${count} unread`}>
                    {count}
                  </span>
                ) : (
                  <span className="count">{count}</span>
                ))}
            </button>
          );
        })}
        <div className="sb-sec">
          <span id={tagsHeading}>Tags</span>
          <MenuButton
            label="Sort tags"
            entries={() =>
              (["name", "count"] as const).map((sort) => ({
                kind: "radio" as const,
                label: sort === "name" ? "By name" : "By note count",
                checked: tagSort === sort,
                onSelect: () => prefs.set({ tagSort: sort }),
              }))
            }
          >
            <Icon name="sort" size="sm" />
          </MenuButton>
        </div>
        {tree.length === 0 ? (
          <p className="sb-empty">Type #tag in any note to file it.</p>
        ) : (
          <TagTree
            nodes={tree}
            library={library}
            labelledBy={tagsHeading}
            expandedTags={expandedTags}
            onToggle={(tag) => ui.dispatch({ type: "toggleTag", tag })}
            onOpen={(tag) => ui.dispatch({ type: "library", library: { kind: "tag", tag } })}
          />
        )}
      </nav>
      <SyncFooter />
    </aside>
  );
}
