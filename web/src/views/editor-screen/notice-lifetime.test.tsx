// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UiStore, useUiSelector } from "../../session/ui-store.ts";
import { useNoticeLifetime } from "./notice-lifetime.ts";

let ui: UiStore;
let setTyping: (typing: boolean) => void = () => {};

function Host({ typing }: { typing: boolean }) {
  const notice = useUiSelector(ui, (s) => s.notice);
  useNoticeLifetime(ui, notice, typing);
  return null;
}

function mount() {
  const view = render(<Host typing={false} />);
  setTyping = (typing) => view.rerender(<Host typing={typing} />);
}

const show = (kind: string) => act(() => ui.dispatch({ type: "notice", notice: { kind, text: kind } }));
const after = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const kind = () => ui.getState().notice?.kind ?? null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  ui = new UiStore();
  mount();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the notice's lifetime", () => {
  it.each([
    { name: "an information notice", notice: "info", stays: 5_999, goes: 1 },
    { name: "an Undo notice", notice: "trashed", stays: 5_999, goes: 1 },
    { name: "an agent's edit", notice: "agentEdit", stays: 7_999, goes: 1 },
  ])("$name stays $stays ms and goes after", ({ notice, stays, goes }) => {
    show(notice);
    after(stays);
    expect(kind()).toBe(notice);
    after(goes);
    expect(kind()).toBeNull();
  });

  it("a second notice replaces the first and gets its own full time", () => {
    show("info");
    after(4_000);
    show("archived");
    after(5_999);
    expect(kind()).toBe("archived");
    after(1);
    expect(kind()).toBeNull();
  });

  it("typing ends an agent's notice at once, but no other", () => {
    show("info");
    setTyping(true);
    expect(kind()).toBe("info");
    setTyping(false);
    show("agentEdit");
    setTyping(true);
    expect(kind()).toBeNull();
  });

  it("an agent's notice shown while typing goes when typing starts again", () => {
    setTyping(true);
    show("agentEdit");
    // Typing was already on: the notice waits for its time or the next start of typing.
    expect(kind()).toBe("agentEdit");
    setTyping(false);
    setTyping(true);
    expect(kind()).toBeNull();
  });
});
