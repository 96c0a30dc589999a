// A one-row text area that completes "@name" from a list of people.
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import type { Mentionable } from "../../api/contract.ts";
import { Avatar } from "../../ui/index.ts";
import { chooseMention, keptMentions, mentionCandidates, mentionTrigger } from "./comment-rules.ts";
import { mentionListGap, mentionListPlace, type Box, type MentionListPlace } from "./mention-placement.ts";

export interface MentionValue {
  readonly text: string;
  /** Ids of the people mentioned, each once. */
  readonly mentions: readonly string[];
}

export const emptyMentionValue: MentionValue = { text: "", mentions: [] };

export interface MentionInputProps {
  readonly label: string;
  readonly placeholder?: string;
  readonly people: readonly Mentionable[];
  readonly value: MentionValue;
  readonly onChange: (value: MentionValue) => void;
  readonly onSubmit: () => void;
  readonly autoFocus?: boolean;
  readonly disabled?: boolean;
  /** What the open list must leave readable when it can (a draft's quote). */
  readonly keepVisible?: RefObject<HTMLElement | null>;
}

const abovePlace: MentionListPlace = { side: "above", gap: mentionListGap };

/** The part of the window the scrolling boxes around `element` let through. */
function visibleBox(element: HTMLElement): Box {
  const box: Box = { top: 0, bottom: window.innerHeight, left: 0, right: window.innerWidth };
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    if (getComputedStyle(parent).overflowY === "visible") continue;
    const rect = parent.getBoundingClientRect();
    box.top = Math.max(box.top, rect.top);
    box.bottom = Math.min(box.bottom, rect.bottom);
  }
  return box;
}

export function MentionInput({ label, placeholder, people, value, onChange, onSubmit, autoFocus, disabled, keepVisible }: MentionInputProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  const listId = useId();
  const [caret, setCaret] = useState(value.text.length);
  // The trigger start the list was dismissed for; any change of the text clears it.
  const [dismissedAt, setDismissedAt] = useState<number | null>(null);
  const [highlight, setHighlight] = useState(0);
  const pendingFrame = useRef<number | null>(null);
  useEffect(() => () => {
    if (pendingFrame.current !== null) cancelAnimationFrame(pendingFrame.current);
  }, []);

  const trigger = mentionTrigger(value.text, Math.min(caret, value.text.length));
  const candidates = trigger ? mentionCandidates(people, trigger.query) : [];
  const open = trigger !== null && candidates.length > 0 && dismissedAt !== trigger.start;
  const on = open ? Math.min(highlight, candidates.length - 1) : -1;
  const optionId = (index: number) => `${listId}-${index}`;

  // The list opens above the field, unless it would cover what must stay readable or be cut off
  // by the scrolling panel there: measured before it is painted, again when its length changes.
  const list = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<MentionListPlace>(abovePlace);
  useLayoutEffect(() => {
    const element = list.current;
    const field = element?.parentElement;
    if (!open || !element || !field) return;
    const next = mentionListPlace(
      field.getBoundingClientRect(),
      { height: element.offsetHeight, width: element.offsetWidth },
      visibleBox(field),
      keepVisible?.current?.getBoundingClientRect() ?? null,
    );
    setPlace((current) => (current.side === next.side && current.gap === next.gap ? current : next));
  }, [open, candidates.length, keepVisible]);

  const followCaret = () => {
    if (area.current) setCaret(area.current.selectionStart);
  };

  const changeText = (text: string, nextCaret: number) => {
    setCaret(nextCaret);
    setDismissedAt(null);
    setHighlight(0);
    onChange({ text, mentions: keptMentions(text, people, value.mentions) });
  };

  const choose = (person: Mentionable) => {
    if (!trigger) return;
    const next = chooseMention(value.text, trigger.start, Math.min(caret, value.text.length), person.name);
    const mentions = value.mentions.includes(person.id) ? value.mentions : [...value.mentions, person.id];
    setCaret(next.caret);
    setHighlight(0);
    onChange({ text: next.text, mentions });
    // The new text reaches the text area on the next render; the caret can only be placed after it.
    if (pendingFrame.current !== null) cancelAnimationFrame(pendingFrame.current);
    pendingFrame.current = requestAnimationFrame(() => {
      pendingFrame.current = null;
      area.current?.setSelectionRange(next.caret, next.caret);
      setCaret(next.caret);
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const mod = event.ctrlKey || event.metaKey;
    if (event.key === "Enter" && mod) {
      event.preventDefault();
      onSubmit();
      return;
    }
    if (!open) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setHighlight((on + step + candidates.length) % candidates.length);
    } else if ((event.key === "Enter" || event.key === "Tab") && !mod) {
      event.preventDefault();
      choose(candidates[on]);
    } else if (event.key === "Escape") {
      // Only the list closes: the panel or dialog around stays.
      event.preventDefault();
      event.stopPropagation();
      setDismissedAt(trigger.start);
    }
  };

  return (
    <span className="mention-field">
      <textarea
        ref={area}
        className="mention-input"
        rows={1}
        role="combobox"
        aria-label={label}
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open ? optionId(on) : undefined}
        placeholder={placeholder}
        value={value.text}
        autoFocus={autoFocus}
        disabled={disabled}
        onChange={(event) => changeText(event.target.value, event.target.selectionStart)}
        onSelect={followCaret}
        onClick={followCaret}
        onKeyUp={followCaret}
        onKeyDown={onKeyDown}
      />
      {open && (
        <div
          ref={list}
          className={place.side === "below" ? "mention-list below" : "mention-list"}
          style={place.gap === mentionListGap ? undefined : { bottom: `calc(100% + ${place.gap}px)` }}
          id={listId}
          role="listbox"
          aria-label="People to mention"
        >
          {candidates.map((person, index) => (
            <div
              key={person.id}
              id={optionId(index)}
              role="option"
              aria-selected={index === on}
              className={index === on ? "on" : undefined}
              onPointerMove={() => setHighlight(index)}
              onMouseDown={(event) => {
                // Keeps the focus in the text area.
                event.preventDefault();
                choose(person);
              }}
            >
              <Avatar person={person} size="sm" />
              <span>{person.name}</span>
              {person.isYou && <span className="you">you</span>}
            </div>
          ))}
        </div>
      )}
    </span>
  );
}
