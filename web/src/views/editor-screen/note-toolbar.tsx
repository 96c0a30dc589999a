// The toolbar over the open note: where it is filed, who has access, the format menu, the
// comments, history and share buttons, the note's actions and the window's own buttons.
import { WindowCaption } from "../../app/window-caption.tsx";
import { blockCommand } from "../../editor/block-commands.ts";
import type { MarkdownCommand } from "../../editor/context.ts";
import { insertLink, wrapInline } from "../../editor/inline-commands.ts";
import { toggleTasks } from "../../editor/tasks.ts";
import type { TitleBar } from "../../shell/bindings.ts";
import { shortcutKeys, type ShortcutSnapshot } from "../../shortcuts/index.ts";
import { GatedButton } from "../../ui/gated.tsx";
import { Icon } from "../../ui/icon.tsx";
import type { IconName } from "../../ui/icons.ts";
import { MenuButton, type MenuEntry } from "../../ui/menu.tsx";
import { PeopleStack, type AvatarPerson } from "../../ui/avatar.tsx";
import { formatList } from "../../ui/format-list.ts";
import { crumbTag, hereText, type NamedPeer } from "./screen-rules.ts";

/** A Format menu entry: an editor command, the note-link picker, or an app command. */
export type FormatAction = { kind: "editor"; command: MarkdownCommand } | { kind: "noteLink" } | { kind: "app"; name: "mention" | "insertImage" | "comment" };

export interface FormatEntry {
  readonly label: string;
  readonly icon: IconName;
  readonly shortcut: string;
  readonly action: FormatAction;
}

const editor = (label: string, icon: IconName, shortcut: string, command: MarkdownCommand): FormatEntry => ({ label, icon, shortcut, action: { kind: "editor", command } });

/** The Format menu, in order; "separator" between the groups. */
export function formatEntries(canMention: boolean): (FormatEntry | "separator")[] {
  return [
    editor("Heading 1", "heading", "editor.heading1", blockCommand({ type: "heading", level: 1 })),
    editor("Heading 2", "heading", "editor.heading2", blockCommand({ type: "heading", level: 2 })),
    editor("Heading 3", "heading", "editor.heading3", blockCommand({ type: "heading", level: 3 })),
    "separator",
    editor("Bold", "bold", "editor.bold", wrapInline("strong")),
    editor("Italic", "italic", "editor.italic", wrapInline("emphasis")),
    editor("Highlight", "highlight", "editor.highlight", wrapInline("highlight")),
    editor("Strikethrough", "strike", "editor.strikethrough", wrapInline("strikethrough")),
    editor("Inline code", "code", "editor.inlineCode", wrapInline("code")),
    editor("Link", "link", "editor.link", insertLink()),
    { label: "Note link", icon: "note", shortcut: "editor.wikiLink", action: { kind: "noteLink" } },
    ...(canMention ? [{ label: "Mention", icon: "at", shortcut: "mention", action: { kind: "app", name: "mention" } } as FormatEntry] : []),
    { label: "Image…", icon: "image", shortcut: "insertImage", action: { kind: "app", name: "insertImage" } },
    { label: "Comment", icon: "comment", shortcut: "comment", action: { kind: "app", name: "comment" } },
    "separator",
    editor("Bulleted list", "listBullet", "editor.bulletList", blockCommand({ type: "bullet" })),
    editor("Todo", "listCheck", "editor.toggleTask", toggleTasks),
    editor("Quote", "quote", "editor.quote", blockCommand({ type: "quote" })),
    editor("Code block", "code", "editor.codeBlock", blockCommand({ type: "codeBlock" })),
  ];
}

/** The people shown by the access button: live peers first, then those with access who are not here. */
export function accessPeople(peers: readonly (NamedPeer & { color?: string })[], withAccess: readonly { id: string; name: string }[]): (AvatarPerson & { here: boolean })[] {
  const ids = new Set(peers.map((peer) => peer.id));
  const names = new Set(peers.map((peer) => peer.name));
  return [
    ...peers.map((peer) => ({ id: peer.id, name: peer.name, kind: peer.kind, live: true, here: true, ...(peer.color ? { color: peer.color } : {}) })),
    ...withAccess.filter((person) => !ids.has(person.id) && !names.has(person.name)).map((person) => ({ id: person.id, name: person.name, here: false })),
  ];
}

export interface NoteToolbarProps {
  readonly compact: boolean;
  readonly backLabel: string;
  readonly onBack: () => void;
  readonly titleBar: TitleBar;
  readonly shortcuts: ShortcutSnapshot;
  /** Absent without an open note: only the back button and the caption buttons show. */
  readonly open?: {
    readonly tag: string | null;
    /** "Shared by Bo", or "Notes". */
    readonly place: string;
    readonly peers: readonly (NamedPeer & { color?: string })[];
    readonly withAccess: readonly { id: string; name: string }[];
    readonly panel: "comments" | "history" | null;
    readonly historyUnavailable: string | null;
    /** Null hides the Share button; else its reason or "" when available. */
    readonly share: { unavailable: string | null } | null;
    readonly canMention: boolean;
    /** "Edited … by …", the compact More menu's first line. */
    readonly edited: string;
    readonly actions: readonly MenuEntry[];
    readonly onOpenTag: (tag: string) => void;
    readonly onFormat: (action: FormatAction) => void;
    readonly onComments: () => void;
    readonly onHistory: () => void;
    readonly onShare: () => void;
    readonly onFind: () => void;
  };
}

export function NoteToolbar({ compact, backLabel, onBack, titleBar, shortcuts, open }: NoteToolbarProps) {
  const keys = (id: string) => shortcutKeys(shortcuts, id) ?? undefined;
  const commentKeys = keys("comment");
  const back = compact && (
    <button type="button" className="icon-btn back" aria-label={`Back to ${backLabel}`} title={`Back to ${backLabel}`} onClick={onBack}>
      <Icon name="chevronLeft" />
    </button>
  );
  if (!open) {
    return (
      <div className="tb" data-drag-region="">
        {back}
        <span className="sp" />
        <WindowCaption titleBar={titleBar} />
      </div>
    );
  }
  const people = accessPeople(open.peers, open.withAccess);
  const here = open.peers.length > 0 ? hereText(open.peers) : null;
  const formatMenu = (): MenuEntry[] =>
    formatEntries(open.canMention).map((entry) =>
      entry === "separator"
        ? { kind: "separator" }
        : { label: entry.label, icon: entry.icon, ...(keys(entry.shortcut) ? { shortcut: keys(entry.shortcut) } : {}), onSelect: () => open.onFormat(entry.action) },
    );
  const more = (): MenuEntry[] => [
    ...(compact
      ? ([
          { label: open.edited, icon: "history", disabled: true, onSelect: () => {} },
          { kind: "separator" },
          { label: "Find in note", icon: "search", onSelect: open.onFind },
          { kind: "separator" },
        ] satisfies MenuEntry[])
      : []),
    ...open.actions,
  ];
  return (
    <div className="tb" data-drag-region="">
      {back}
      <div className="crumbs">
        {open.tag !== null ? (
          <button type="button" title={`Show #${open.tag}`} onClick={() => open.onOpenTag(open.tag!)}>
            <Icon name="hash" size="sm" />
            {crumbTag(open.tag)}
          </button>
        ) : (
          <span>{open.place}</span>
        )}
      </div>
      <span className="sp" />
      {people.length > 0 && (
        <MenuButton
          className="presence"
          label={here ? `${here}. Who has access` : "Who has access"}
          entries={people.map((person) => ({ label: person.here ? `${person.name} — here now` : person.name, onSelect: () => {} }))}
        >
          <PeopleStack people={people} label={here ?? `Shared with ${formatList(people.map((person) => person.name))}`} />
        </MenuButton>
      )}
      <div className="pill" role="group" aria-label="Note tools">
        <MenuButton label="Format" icon="format" entries={formatMenu} />
        <button
          type="button"
          className={open.panel === "comments" ? "icon-btn on" : "icon-btn"}
          aria-label="Comments"
          aria-pressed={open.panel === "comments"}
          title={commentKeys ? `Comments (${commentKeys.join(shortcuts.platform === "mac" ? "" : "+")} on a selection)` : "Comments"}
          onClick={open.onComments}
        >
          <Icon name="comment" />
        </button>
        <GatedButton
          unavailable={open.historyUnavailable}
          className={open.panel === "history" ? "icon-btn on" : "icon-btn"}
          aria-label="Version history"
          aria-pressed={open.panel === "history"}
          title={open.historyUnavailable ?? "Version history"}
          onClick={open.onHistory}
        >
          <Icon name="history" />
        </GatedButton>
      </div>
      {open.share && (
        <GatedButton unavailable={open.share.unavailable} className="btn primary round share-btn" title={open.share.unavailable ?? undefined} onClick={open.onShare}>
          <Icon name="share" size="sm" />
          <span className="lb">Share</span>
        </GatedButton>
      )}
      <MenuButton label="More" icon="more" entries={more} />
      <WindowCaption titleBar={titleBar} />
    </div>
  );
}
