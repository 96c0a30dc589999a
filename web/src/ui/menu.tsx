import { useCallback, useId, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Icon } from "./icon";
import type { IconName } from "./icons";
import { Kbd } from "./kbd";
import { placeMenu, type MenuAlign } from "./menu-placement";

interface EntryBase {
  readonly label: string;
  readonly onSelect: () => void;
  readonly icon?: IconName;
  readonly description?: string;
  readonly shortcut?: readonly string[];
}

export interface MenuItemEntry extends EntryBase {
  readonly kind?: "item";
  readonly danger?: boolean;
  readonly disabled?: boolean;
}

export interface MenuChoiceEntry extends EntryBase {
  readonly kind: "radio" | "check";
  readonly checked: boolean;
}

export interface MenuSeparatorEntry {
  readonly kind: "separator";
}

export type MenuEntry = MenuItemEntry | MenuChoiceEntry | MenuSeparatorEntry;

function enabled(entry: MenuEntry): boolean {
  if (entry.kind === "separator") return false;
  return !(entry.kind === undefined || entry.kind === "item" ? entry.disabled : false);
}

const roles = { item: "menuitem", radio: "menuitemradio", check: "menuitemcheckbox" } as const;

function EntryContent({ entry }: { readonly entry: MenuItemEntry | MenuChoiceEntry }) {
  const choice = entry.kind === "radio" || entry.kind === "check";
  return (
    <>
      {choice ? (
        <Icon name="check" size="xs" className="check" />
      ) : entry.icon ? (
        <Icon name={entry.icon} size="sm" />
      ) : null}
      {entry.description ? (
        <span className="mi-text">
          <strong>
            {choice && entry.icon ? <Icon name={entry.icon} size="xs" /> : null}
            {entry.label}
          </strong>
          <small>{entry.description}</small>
        </span>
      ) : (
        <span>{entry.label}</span>
      )}
      {entry.shortcut ? <Kbd keys={entry.shortcut} /> : null}
    </>
  );
}

export interface MenuPopupProps {
  readonly id: string;
  readonly anchor: HTMLElement;
  readonly align?: MenuAlign;
  readonly label: string;
  readonly entries: readonly MenuEntry[];
  /** Called when the menu should close; `restoreFocus` asks for the focus back on the anchor. */
  readonly onClose: (restoreFocus: boolean) => void;
}

/** A menu at `anchor`, rendered into the document body. */
export function MenuPopup({ id, anchor, align = "end", label, entries, onClose }: MenuPopupProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  // Measured while laid out hidden at the top left, before the menu is ever seen.
  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const size = element.getBoundingClientRect();
    setPosition(
      placeMenu(anchor.getBoundingClientRect(), size, { width: window.innerWidth, height: window.innerHeight }, align),
    );
  }, [anchor, align]);

  const buttons = () => [...(menu.current?.querySelectorAll<HTMLButtonElement>("button[data-enabled]") ?? [])];

  useLayoutEffect(() => {
    if (position) buttons()[0]?.focus();
  }, [position !== null]);

  // A press outside both the menu and its anchor closes it without moving the focus.
  useLayoutEffect(() => {
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (menu.current?.contains(target) || anchor.contains(target))) return;
      latestClose.current(false);
    };
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, [anchor]);

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const all = buttons();
      if (all.length === 0) return;
      const at = all.indexOf(document.activeElement as HTMLButtonElement);
      const step = event.key === "ArrowDown" ? 1 : -1;
      const next = at < 0 ? (step > 0 ? 0 : all.length - 1) : (at + step + all.length) % all.length;
      all[next].focus();
    } else if (event.key === "Escape") {
      // Only the menu closes: a dialog or panel behind it stays.
      event.preventDefault();
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      latestClose.current(true);
    } else if (event.key === "Tab") {
      latestClose.current(false);
    }
  };

  const choose = (entry: MenuItemEntry | MenuChoiceEntry) => {
    latestClose.current(true);
    entry.onSelect();
  };

  const style = position
    ? { position: "fixed" as const, left: position.left, top: position.top }
    : { position: "fixed" as const, left: 0, top: 0, visibility: "hidden" as const };

  return createPortal(
    <div ref={menu} id={id} className="menu" role="menu" aria-label={label} style={style} onKeyDown={onKeyDown}>
      {entries.map((entry, index) => {
        if (entry.kind === "separator") return <hr key={index} />;
        const on = enabled(entry);
        const kind = entry.kind ?? "item";
        const classes = [
          entry.description ? "two-line" : "",
          kind === "item" && (entry as MenuItemEntry).danger ? "danger" : "",
        ]
          .filter(Boolean)
          .join(" ");
        return (
          <button
            key={index}
            type="button"
            tabIndex={-1}
            role={roles[kind]}
            aria-checked={kind === "item" ? undefined : (entry as MenuChoiceEntry).checked}
            aria-disabled={on ? undefined : true}
            data-enabled={on ? "" : undefined}
            className={classes || undefined}
            onClick={on ? () => choose(entry) : undefined}
          >
            <EntryContent entry={entry} />
          </button>
        );
      })}
    </div>,
    document.body,
  );
}

export interface MenuButtonProps {
  readonly label: string;
  readonly icon?: IconName;
  readonly children?: ReactNode;
  readonly className?: string;
  readonly entries: readonly MenuEntry[] | (() => readonly MenuEntry[]);
  readonly align?: MenuAlign;
}

/** A button that opens a menu of `entries`. */
export function MenuButton({ label, icon, children, className = "icon-btn", entries, align = "end" }: MenuButtonProps) {
  const button = useRef<HTMLButtonElement>(null);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const id = useId();
  const close = useCallback((restoreFocus: boolean) => {
    setAnchor(null);
    if (restoreFocus) button.current?.focus();
  }, []);
  return (
    <>
      <button
        ref={button}
        type="button"
        className={className}
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={anchor ? true : undefined}
        aria-controls={anchor ? id : undefined}
        onClick={() => setAnchor((open) => (open ? null : button.current))}
        onKeyDown={(event) => {
          if (event.key === "ArrowDown" && !anchor) {
            event.preventDefault();
            setAnchor(button.current);
          }
        }}
      >
        {icon ? <Icon name={icon} /> : null}
        {children}
      </button>
      {anchor ? (
        <MenuPopup
          id={id}
          anchor={anchor}
          align={align}
          label={label}
          entries={typeof entries === "function" ? entries() : entries}
          onClose={close}
        />
      ) : null}
    </>
  );
}
