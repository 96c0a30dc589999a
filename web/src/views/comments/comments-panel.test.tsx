// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommentThread, ServerQuery } from "../../api";
import { ServicesProvider } from "../../session/provider.tsx";
import type { SessionServices } from "../../session/services.ts";
import { CommentsPanel, type CommentsPanelProps } from "./comments-panel.tsx";

const thread = (id: string, status: CommentThread["status"], quotedText = `quote ${id}`): CommentThread => ({
  id,
  status,
  anchor: null,
  range: null,
  quotedText,
  orphaned: false,
  createdBy: null,
  createdAt: "2026-01-01T10:00:00Z",
  resolvedBy: null,
  resolvedAt: null,
  comments: [],
});

let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal("cancelAnimationFrame", () => {});
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function setup(initial: CommentThread[] | null, props: Partial<CommentsPanelProps> = {}, error: string | null = null) {
  const createThread = vi.fn(async () => thread("new", "open", "mast"));
  const services = { api: { createThread }, repo: { get: () => ({ body: "mast", pending: {} }) }, sync: {}, auth: { kind: "dev" } } as unknown as SessionServices;
  const reload = vi.fn();
  const calls = { onActivate: vi.fn(), onDraftClosed: vi.fn(), onClose: vi.fn() };
  function Host() {
    const [data, set] = useState(initial);
    const [active, setActive] = useState<string | null>(props.activeThread ?? null);
    const [draft, setDraft] = useState(props.draft ?? null);
    const threads: ServerQuery<CommentThread[]> = { data, error, loading: false, reload, set };
    return (
      <CommentsPanel
        note={{ key: "k1", serverId: "srv-1" }}
        threads={threads}
        people={[]}
        canComment={props.canComment ?? true}
        offline={false}
        draft={draft}
        activeThread={active}
        onActivate={(id) => {
          calls.onActivate(id);
          setActive(id);
        }}
        onDraftClosed={() => {
          calls.onDraftClosed();
          setDraft(null);
        }}
        onClose={calls.onClose}
      />
    );
  }
  render(
    <ServicesProvider services={services}>
      <Host />
    </ServicesProvider>,
  );
  const sections = () => [...document.querySelectorAll<HTMLElement>("[data-thread]")].map((s) => s.dataset.thread);
  return { createThread, reload, calls, sections };
}

describe("CommentsPanel", () => {
  it("filters by status with counts, keeping the active thread listed under either filter", () => {
    const { sections, calls } = setup([thread("a", "open"), thread("b", "resolved"), thread("c", "open")], { activeThread: "a" });
    screen.getByRole("complementary", { name: "Comments" });
    const open = screen.getByRole("radio", { name: "Open 2" });
    expect(open.getAttribute("aria-checked")).toBe("true");
    expect(sections()).toEqual(["a", "c"]);
    fireEvent.click(screen.getByRole("radio", { name: "Resolved 1" }));
    expect(sections()).toEqual(["a", "b"]);
    fireEvent.click(screen.getByRole("button", { name: "Close comments" }));
    expect(calls.onClose).toHaveBeenCalled();
  });

  it.each([
    ["open, can comment", {}, "open", /^No open comments\. Select some text and press .+ to start one\.$/],
    ["open, cannot comment", { canComment: false }, "open", /^No open comments\.$/],
    ["resolved", {}, "resolved", /^No resolved comments\.$/],
  ] as const)("the empty state for %s", (_, props, filter, text) => {
    setup([], props);
    if (filter === "resolved") fireEvent.click(screen.getByRole("radio", { name: "Resolved" }));
    expect(document.querySelector(".rail-empty p")!.textContent).toMatch(text);
  });

  it("offers to try again when nothing loaded", () => {
    const { reload } = setup(null, {}, "No connection.");
    expect(document.querySelector(".rail-list .err")!.textContent).toBe("No connection. Try again");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(reload).toHaveBeenCalled();
    expect(document.querySelector(".rail-empty")).toBeNull();
  });

  it("appends a created thread at once, drops the draft, activates it and scrolls it into view on the next frame", async () => {
    const { sections, calls } = setup([thread("a", "open")], { draft: { quote: "mast", anchor: { from: 0, to: 4 } } });
    screen.getByRole("region", { name: "New comment on “mast”" });
    expect(document.querySelector(".rail-empty")).toBeNull();
    fireEvent.change(screen.getByRole("combobox", { name: "Comment" }), { target: { value: "hi" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^Comment/ })));
    expect(sections()).toEqual(["a", "new"]);
    expect(screen.queryByRole("region", { name: /New comment/ })).toBeNull();
    expect(calls.onDraftClosed).toHaveBeenCalled();
    expect(calls.onActivate).toHaveBeenCalledWith("new");
    const scroll = vi.fn();
    (document.querySelector('[data-thread="new"]') as HTMLElement).scrollIntoView = scroll;
    act(() => frames.at(-1)!(0));
    expect(scroll).toHaveBeenCalledWith({ behavior: "smooth", block: "nearest" });
  });
});
