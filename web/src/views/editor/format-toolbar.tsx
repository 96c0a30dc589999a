// The row of formatting buttons under the editor: one tab stop, arrow keys between buttons,
// and hints where the row scrolls.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { MarkdownCommand } from "../../editor/context.ts";
import type { FormatState } from "../../editor/format-state.ts";
import { shortcutTooltip, useShortcuts } from "../../shortcuts/index.ts";
import { Icon } from "../../ui/icon.tsx";
import { toolbarGroups, type PickerName, type ToolbarItem } from "./toolbar-items.ts";

export interface FormatToolbarProps {
  state?: FormatState;
  canMention: boolean;
  onRun: (command: MarkdownCommand) => void;
  onInsertImage: () => void;
  onPicker: (name: PickerName) => void;
  onExit: () => void;
}

function useScrollHints(row: React.RefObject<HTMLDivElement | null>): void {
  useEffect(() => {
    const element = row.current;
    if (!element) return;
    const update = () => {
      const start = element.scrollLeft > 1;
      const end = element.scrollWidth - element.clientWidth - element.scrollLeft > 1;
      element.toggleAttribute("data-more-start", start);
      element.toggleAttribute("data-more-end", end);
    };
    update();
    element.addEventListener("scroll", update, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(update) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", update);
      observer?.disconnect();
    };
  }, [row]);
}

export function FormatToolbar({ state, canMention, onRun, onInsertImage, onPicker, onExit }: FormatToolbarProps) {
  const shortcuts = useShortcuts();
  const groups = useMemo(() => toolbarGroups(canMention), [canMention]);
  const items = useMemo(() => groups.flat(), [groups]);
  const [current, setCurrent] = useState(0);
  const active = Math.min(current, items.length - 1);
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const row = useRef<HTMLDivElement>(null);
  useScrollHints(row);

  useLayoutEffect(() => {
    if (current !== active) setCurrent(active);
  }, [current, active]);

  const run = useCallback(
    (item: ToolbarItem) => {
      const { action } = item;
      if (action.kind === "dialog") onInsertImage();
      else if (action.kind === "picker") onPicker(action.picker);
      else onRun(action.command(state));
    },
    [state, onInsertImage, onPicker, onRun],
  );

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    let next: number | null = null;
    if (event.key === "ArrowRight") next = (active + 1) % items.length;
    else if (event.key === "ArrowLeft") next = (active - 1 + items.length) % items.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = items.length - 1;
    else if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    if (next === null) {
      onExit();
      return;
    }
    setCurrent(next);
    buttons.current[next]?.focus();
  };

  let index = 0;
  return (
    <div
      className="fmtbar pill"
      role="toolbar"
      aria-label="Formatting"
      aria-orientation="horizontal"
      aria-keyshortcuts="Alt+F10"
      onKeyDown={onKeyDown}
    >
      <div className="fmtbar-scroll" ref={row}>
        {groups.map((group, g) => (
          <div className="fmtbar-group" key={g}>
            {g > 0 && <span className="fmtbar-sep" aria-hidden="true" />}
            {group.map((item) => {
              const at = index++;
              const tooltip = shortcutTooltip(shortcuts, item.label, item.shortcuts);
              return (
                <button
                  key={item.id}
                  ref={(element) => {
                    buttons.current[at] = element;
                  }}
                  type="button"
                  className="icon-btn"
                  data-item={item.id}
                  aria-label={item.label}
                  {...tooltip}
                  {...(item.pressed ? { "aria-pressed": state ? item.pressed(state) : false } : {})}
                  {...(item.action.kind === "dialog" ? { "aria-haspopup": "dialog" as const } : {})}
                  tabIndex={at === active ? 0 : -1}
                  onMouseDown={(event) => event.preventDefault()}
                  onFocus={() => setCurrent(at)}
                  onClick={() => run(item)}
                >
                  <Icon name={item.icon} />
                </button>
              );
            })}
          </div>
        ))}
      </div>
    </div>
  );
}
