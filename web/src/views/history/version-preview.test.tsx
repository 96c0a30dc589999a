// @vitest-environment jsdom
// The version preview in a real editor: the loaded version, both modes, the banner and its failures.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Version, VersionSummary } from "../../api";
import { ServicesProvider } from "../../session/provider.tsx";
import type { SessionServices } from "../../session/services.ts";
import { VersionPreview, type VersionPreviewProps } from "./version-preview.tsx";

Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

afterEach(cleanup);

const summary: VersionSummary = {
  id: "v-1",
  kind: "named",
  label: "Launch",
  title: "Trip",
  excerpt: "",
  length: 30,
  createdBy: null,
  createdAt: "2025-06-01T10:00:00Z",
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function setup(props: Partial<VersionPreviewProps> = {}) {
  let pending = deferred<Version>();
  const getVersion = vi.fn(() => pending.promise);
  const services = { api: { getVersion }, auth: { kind: "dev" }, sync: {}, repo: {} } as unknown as SessionServices;
  const onBack = vi.fn();
  const base: VersionPreviewProps = {
    note: { serverId: "srv-1", body: "# Trip\nPack the tent and the stove." },
    version: summary,
    appearance: () => "light",
    hideMarkdown: true,
    onBack,
    ...props,
  };
  const view = render(
    <ServicesProvider services={services}>
      <VersionPreview {...base} />
    </ServicesProvider>,
  );
  const answer = async (body: string | Error) => {
    const now = pending;
    pending = deferred<Version>();
    await act(async () => (body instanceof Error ? now.reject(body) : now.resolve({ ...summary, body })));
  };
  const rerender = (next: Partial<VersionPreviewProps>) =>
    view.rerender(
      <ServicesProvider services={services}>
        <VersionPreview {...base} {...next} />
      </ServicesProvider>,
    );
  return { getVersion, onBack, answer, rerender };
}

const surface = () => document.querySelector<HTMLElement>(".editor-surface.preview-surface")!;
const editor = () => EditorView.findFromDOM(surface().querySelector(".cm-editor") as HTMLElement)!;
const banner = () => screen.getByRole("status").querySelector(".txt")!.textContent;

describe("VersionPreview", () => {
  it("shows the current text with what changed since the version, read-only, the cursor at the end", async () => {
    const { getVersion, answer } = setup();
    expect(getVersion).toHaveBeenCalledWith("srv-1", "v-1");
    expect(surface().getAttribute("aria-busy")).toBe("true");
    expect(banner()).toMatch(/^Launch, .*June.*2025 at .+\. Nothing has changed since\.$/);
    await answer("# Trip\nPack the tarp and the stove.");
    expect(surface().hasAttribute("aria-busy")).toBe(false);
    expect(banner()).toMatch(/\. Underlined text was added since; struck-through text was removed\.$/);
    const view = editor();
    expect(view.state.doc.toString()).toBe("# Trip\nPack the tent and the stove.");
    expect(view.state.readOnly).toBe(true);
    expect(view.state.selection.main.head).toBe(view.state.doc.length);
    expect(view.contentDOM.getAttribute("aria-label")).toBe("Current text with changes since this version");
    expect([...surface().querySelectorAll(".cm-diff-ins")].map((mark) => mark.textContent)).toEqual(["ent"]);
    const removed = [...surface().querySelectorAll("del.cm-diff-del")];
    expect(removed.map((del) => [del.textContent, del.getAttribute("aria-label")])).toEqual([["arp", "Removed: arp"]]);
    expect(surface().querySelector(".cm-diff-ins")?.getAttribute("data-highlight-layer")).toBe("diff");
  });

  it("plain mode shows the version's own text; switching back marks the changes again", async () => {
    const { answer } = setup();
    await answer("Old words.");
    fireEvent.click(screen.getByRole("radio", { name: "Plain" }));
    expect(screen.getByRole("radio", { name: "Plain" }).getAttribute("aria-checked")).toBe("true");
    expect(banner()).toMatch(/\. This is the text as it was then\.$/);
    expect(editor().state.doc.toString()).toBe("Old words.");
    expect(editor().contentDOM.getAttribute("aria-label")).toBe("Text of this version");
    expect(surface().querySelector(".cm-diff-ins, .cm-diff-del")).toBeNull();
    expect(screen.getByRole("radiogroup", { name: "Preview" })).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Show changes" }));
    expect(editor().state.doc.toString()).toBe("# Trip\nPack the tent and the stove.");
    expect(surface().querySelectorAll(".cm-diff-del").length).toBe(1);
  });

  it("identical texts: nothing marked and nothing has changed; a new current text is diffed anew", async () => {
    const body = "# Trip\nPack the tent and the stove.";
    const { answer, rerender } = setup();
    await answer(body);
    expect(banner()).toMatch(/Nothing has changed since\.$/);
    expect(surface().querySelector(".cm-diff-ins, .cm-diff-del")).toBeNull();
    rerender({ note: { serverId: "srv-1", body: `${body}\nAnd the map.` } });
    expect(banner()).toMatch(/Underlined text was added since/);
    expect([...surface().querySelectorAll(".cm-diff-ins")].map((mark) => mark.textContent)).toEqual(["And the map."]);
    expect(surface().querySelectorAll(".cm-editor").length).toBe(1);
  });

  it("a failed load offers Try again, which loads again; Back to current goes back", async () => {
    const { getVersion, answer, onBack } = setup();
    await answer(new Error("socket closed"));
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toBe("Something went wrong. Try again. Try again");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(getVersion).toHaveBeenCalledTimes(2);
    await answer("Old words.");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Back to current" }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it("a note without a server id loads nothing", () => {
    const { getVersion } = setup({ note: { serverId: null, body: "x" } });
    expect(getVersion).not.toHaveBeenCalled();
    expect(surface().getAttribute("aria-busy")).toBe("true");
  });
});
