// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Mentionable } from "../../api/contract.ts";
import { MentionInput, type MentionValue } from "./mention-input.tsx";

const people: Mentionable[] = [
  { id: "u1", name: "Ann Lee", isYou: true },
  { id: "u2", name: "Bob Stone", isYou: false },
  { id: "u3", name: "Anna Berg", isYou: false },
];

/** An option's text without the avatar's initials. */
const optionText = (option: Element | null | undefined) =>
  option ? [...option.children].filter((child) => !child.classList.contains("av")).map((child) => child.textContent).join("") : undefined;

let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal("cancelAnimationFrame", () => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function setup(initial: MentionValue = { text: "", mentions: [] }) {
  const seen: MentionValue[] = [];
  const onSubmit = vi.fn();
  function Host() {
    const [value, setValue] = useState(initial);
    return (
      <MentionInput
        label="Comment"
        placeholder="Comment, or @mention someone"
        people={people}
        value={value}
        onChange={(next) => {
          seen.push(next);
          setValue(next);
        }}
        onSubmit={onSubmit}
      />
    );
  }
  render(<Host />);
  const box = screen.getByRole("combobox", { name: "Comment" }) as HTMLTextAreaElement;
  const type = (text: string) => fireEvent.change(box, { target: { value: text } });
  const options = () => screen.queryAllByRole("option").map(optionText);
  const last = () => seen[seen.length - 1];
  return { box, type, options, last, onSubmit };
}

describe("MentionInput", () => {
  it.each([
    ["@", ["Ann Leeyou", "Bob Stone", "Anna Berg"]],
    ["hi @an", ["Ann Leeyou", "Anna Berg"]],
    ["hi @st", ["Bob Stone"]],
    ["mail a@an", []],
    ["hi @zz", []],
    [`@${"a".repeat(41)}`, []],
  ])("typing %j offers %j", (text, expected) => {
    const { type, options, box } = setup();
    type(text);
    expect(options()).toEqual(expected);
    expect(box.getAttribute("aria-expanded")).toBe(String(expected.length > 0));
  });

  it("moves the highlight with wrapping arrows, chooses with Enter and places the caret on the next frame", () => {
    const { box, type, last } = setup();
    type("x @an tail");
    box.setSelectionRange(5, 5);
    fireEvent.select(box);
    const on = () => optionText(screen.getByRole("listbox", { name: "People to mention" }).querySelector(".on"));
    expect(on()).toBe("Ann Leeyou");
    fireEvent.keyDown(box, { key: "ArrowUp" });
    expect(on()).toBe("Anna Berg");
    expect(box.getAttribute("aria-activedescendant")).toBe(screen.getByText("Anna Berg").parentElement!.id);
    fireEvent.keyDown(box, { key: "ArrowDown" });
    expect(on()).toBe("Ann Leeyou");
    fireEvent.keyDown(box, { key: "ArrowDown" });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(last()).toEqual({ text: "x @Anna Berg  tail", mentions: ["u3"] });
    expect(frames).toHaveLength(1);
    act(() => frames[0](0));
    expect([box.selectionStart, box.selectionEnd]).toEqual([13, 13]);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("Escape closes only the list, for this trigger; typing reopens it; Ctrl or Cmd+Enter always submits", () => {
    const { box, type, options, onSubmit } = setup();
    const outside = vi.fn();
    window.addEventListener("keydown", outside);
    try {
      type("@b");
      fireEvent.keyDown(box, { key: "Escape" });
      expect(options()).toEqual([]);
      expect(outside).not.toHaveBeenCalled();
      fireEvent.keyDown(box, { key: "Escape" });
      expect(outside).toHaveBeenCalledTimes(1);
      type("@bo");
      expect(options()).toEqual(["Bob Stone"]);
      fireEvent.keyDown(box, { key: "Enter", ctrlKey: true });
      fireEvent.keyDown(box, { key: "Enter", metaKey: true });
      expect(onSubmit).toHaveBeenCalledTimes(2);
      expect(box.value).toBe("@bo");
    } finally {
      window.removeEventListener("keydown", outside);
    }
  });

  it("pressing an option chooses it without taking the focus; pointer movement highlights", () => {
    const { box, type, last } = setup();
    box.focus();
    type("@");
    const bob = screen.getByText("Bob Stone").parentElement!;
    fireEvent.pointerMove(bob);
    expect(bob.className).toBe("on");
    expect(fireEvent.mouseDown(bob)).toBe(false);
    expect(document.activeElement).toBe(box);
    expect(last()).toEqual({ text: "@Bob Stone ", mentions: ["u2"] });
  });

  it("deleting a mention's text drops its id, Tab chooses too", () => {
    const { box, type, last } = setup();
    type("@an");
    fireEvent.keyDown(box, { key: "Tab" });
    type("@Ann Lee and @bo");
    fireEvent.keyDown(box, { key: "Tab" });
    expect(last()).toEqual({ text: "@Ann Lee and @Bob Stone ", mentions: ["u1", "u2"] });
    type("@Ann and @Bob Stone ");
    expect(last().mentions).toEqual(["u2"]);
  });
});
