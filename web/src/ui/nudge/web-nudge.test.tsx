// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { LocalNote } from "../../store/local-note";
import { nudgeMemory } from "./nudge-memory";
import { WebNudge } from "./web-nudge";

const note = (serverId: string | null, fields: Partial<LocalNote> = {}): LocalNote => ({
  key: `k-${serverId}`,
  serverId,
  body: "# Garden plan\n\nBeans along the fence.",
  pinned: false,
  archived: false,
  trashed: false,
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt: "2026-01-01T00:00:00.000Z",
  trashedAt: null,
  revision: 1,
  baseBody: null,
  role: "editor",
  ownerName: "Ada",
  ownerIsYou: false,
  sharedWithMe: true,
  openedAt: null,
  pending: {},
  ...fields,
});

const banner = () => screen.queryByRole("region", { name: "Get the Orvu app" });
const sheet = () => document.querySelector(".nudge-sheet");

describe("web nudge", () => {
  afterEach(() => {
    cleanup();
    document.documentElement.removeAttribute("data-layout");
  });

  it("shows a banner once per shared note, and dismissing hides it", () => {
    const shared = note("n-banner");
    const { rerender, unmount } = render(<WebNudge note={shared} signInKind="dev" inShell={false} />);
    expect(banner()).not.toBeNull();
    expect(nudgeMemory().has("n-banner")).toBe(true);
    expect(screen.getByRole("link").getAttribute("href")).toMatch(/\/download\/$/);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(banner()).toBeNull();
    rerender(<WebNudge note={{ ...shared, body: "changed" }} signInKind="dev" inShell={false} />);
    expect(banner()).toBeNull();
    unmount();
    // Seen: another screen showing the note does not nudge again.
    render(<WebNudge note={shared} signInKind="dev" inShell={false} />);
    expect(banner()).toBeNull();
  });

  it.each([
    { name: "inside the shell", props: { inShell: true, signInKind: "dev" }, fields: {} },
    { name: "with another sign-in", props: { inShell: false, signInKind: "oauth" }, fields: {} },
    { name: "for an owned note", props: { inShell: false, signInKind: "dev" }, fields: { ownerIsYou: true } },
    { name: "for a note in the trash", props: { inShell: false, signInKind: "dev" }, fields: { trashed: true } },
  ])("shows nothing $name and remembers nothing", ({ name, props, fields }) => {
    const id = `n-${name}`;
    render(<WebNudge note={note(id, fields)} {...props} />);
    expect(banner()).toBeNull();
    expect(sheet()).toBeNull();
    expect(nudgeMemory().has(id)).toBe(false);
  });

  it("in the compact layout waits for the editor pane and shows the sheet there", () => {
    document.documentElement.setAttribute("data-layout", "compact");
    const shared = note("n-compact");
    const { rerender } = render(<WebNudge note={shared} signInKind="dev" inShell={false} editorPane={false} />);
    expect(sheet()).toBeNull();
    expect(nudgeMemory().has("n-compact")).toBe(false);
    rerender(<WebNudge note={shared} signInKind="dev" inShell={false} editorPane />);
    expect(sheet()).not.toBeNull();
    expect(document.activeElement?.textContent).toBe("Open in the Orvu app");
    expect(document.querySelector(".nudge-from")?.textContent).toBe("Shared by Ada");
    expect(document.querySelector(".nudge-excerpt")?.textContent).toBe("Beans along the fence.");
    fireEvent.click(screen.getByRole("button", { name: "Continue in browser" }));
    expect(sheet()).toBeNull();
  });

  it("decides again when the server id arrives", () => {
    const local = note(null);
    const { rerender } = render(<WebNudge note={local} signInKind="dev" inShell={false} />);
    expect(banner()).toBeNull();
    act(() => rerender(<WebNudge note={{ ...local, serverId: "n-late" }} signInKind="dev" inShell={false} />));
    expect(banner()).not.toBeNull();
  });
});
