// @vitest-environment jsdom
// The history rail over a hand-held version list: the rows, the day groups, restoring and naming.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerQuery, VersionSummary } from "../../api";
import { ApiError } from "../../api/errors.ts";
import { ServicesProvider } from "../../session/provider.tsx";
import type { SessionServices } from "../../session/services.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { Icon, icons, type IconName } from "../../ui";
import { HistoryRail, type HistoryRailProps } from "./history-rail.tsx";

const me = { id: "u-me", name: "Ada Quill" };
const bo = { id: "u-bo", name: "Bo Marsh" };
const now = new Date(2026, 2, 30, 9, 0).getTime(); // local time

let serial = 0;
function version(kind: VersionSummary["kind"], createdAt: Date, createdBy: VersionSummary["createdBy"] = bo, label: string | null = null): VersionSummary {
  serial++;
  return { id: `v${serial}`, kind, label, title: "t", excerpt: "", length: 1, createdBy, createdAt: createdAt.toISOString() };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(now);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

interface Setup {
  list?: VersionSummary[] | null;
  error?: string | null;
  selected?: string | null;
  role?: LocalNote["role"];
  offline?: boolean;
  here?: string[];
  naming?: boolean;
  restoreVersion?: (id: string, versionId: string) => Promise<unknown>;
  nameVersion?: (id: string, label: string) => Promise<VersionSummary>;
}

function setup(options: Setup = {}) {
  const restoreVersion = vi.fn(options.restoreVersion ?? (async () => ({})));
  const nameVersion = vi.fn(options.nameVersion ?? (async (_id: string, label: string) => version("named", new Date(now), me, label)));
  const services = { api: { restoreVersion, nameVersion }, auth: { kind: "dev" }, sync: {}, repo: {} } as unknown as SessionServices;
  const reload = vi.fn();
  const calls = { onSelect: vi.fn(), onRestored: vi.fn(), onClose: vi.fn() };
  function Host() {
    const [data, set] = useState<VersionSummary[] | null>(options.list === undefined ? [] : options.list);
    const [selected, setSelected] = useState(options.selected ?? null);
    const [naming, setNaming] = useState(options.naming ?? false);
    const versions: ServerQuery<VersionSummary[]> = { data, error: options.error ?? null, loading: false, reload, set };
    const props: HistoryRailProps = {
      note: { serverId: "srv-1", role: options.role ?? "owner" },
      versions,
      selected,
      here: options.here ?? [],
      me,
      offline: options.offline ?? false,
      naming,
      onNaming: setNaming,
      onSelect: (id) => {
        calls.onSelect(id);
        setSelected(id);
      },
      onRestored: calls.onRestored,
      onClose: calls.onClose,
    };
    return <HistoryRail {...props} />;
  }
  render(
    <ServicesProvider services={services}>
      <Host />
    </ServicesProvider>,
  );
  return { restoreVersion, nameVersion, reload, calls };
}

/** The name of the set's icon drawn in `svg`. */
function iconOf(svg: Element | null): string | undefined {
  const drawn = (name: IconName) => {
    const box = document.createElement("div");
    box.innerHTML = renderToStaticMarkup(<Icon name={name} />);
    return box.firstElementChild!.innerHTML;
  };
  return (Object.keys(icons) as IconName[]).find((name) => svg !== null && drawn(name) === svg.innerHTML);
}

const headings = () => [...document.querySelectorAll(".hist-day")].map((h) => h.textContent);

describe("HistoryRail", () => {
  it("shows a row per kind with its icon, title, detail and badge", () => {
    const today = new Date(2026, 2, 30, 8, 15);
    setup({
      list: [
        version("auto", today, bo),
        version("auto", today, null),
        version("named", today, me, "Launch"),
        version("named", today, bo, "Draft two"),
        version("pre_restore", today, me),
        version("agent_checkpoint", today, { id: "u-agent", name: "Scribe" }),
        version("published", today, null),
      ],
    });
    const rows = screen.getAllByRole("option").slice(1);
    const seen = rows.map((row) => ({
      title: row.querySelector(".tl b")?.textContent,
      detail: row.querySelector(".dt")?.textContent,
      badge: row.querySelector(".badge2")?.textContent?.trim() ?? null,
      icon: row.querySelector(".av")
        ? `avatar ${row.querySelector(".av")!.getAttribute("title")}${row.querySelector(".av.agent") ? " (agent)" : ""}`
        : `icon ${iconOf(row.querySelector(".ic svg"))}`,
    }));
    expect(seen).toEqual([
      { title: "Bo Marsh", detail: "Edited the note", badge: null, icon: "avatar Bo Marsh" },
      { title: "Someone", detail: "Edited the note", badge: null, icon: "icon history" },
      { title: "Launch", detail: "Named by you", badge: "Named version", icon: "icon bookmark" },
      { title: "Draft two", detail: "Named by Bo Marsh", badge: "Named version", icon: "icon bookmark" },
      { title: "Ada Quill", detail: "Text before a restore", badge: "Restored", icon: "icon restore" },
      { title: "Scribe", detail: "Checkpoint before the agent’s edit", badge: "Agent checkpoint", icon: "avatar Scribe (agent)" },
      { title: "Someone", detail: "Published to the web", badge: null, icon: "icon history" },
    ]);
    expect(rows[0].querySelector("time")?.textContent).toMatch(/8:15|08:15/);
  });

  it("groups by day under one Today heading, with Yesterday and an earlier year, and refreshes the days", () => {
    setup({
      list: [
        version("auto", new Date(2026, 2, 30, 8, 0)),
        version("auto", new Date(2026, 2, 29, 23, 59)),
        version("auto", new Date(2025, 4, 1, 10, 0)),
      ],
    });
    expect(headings()).toEqual(["Today", "Yesterday", expect.stringMatching(/2025/)]);
    expect(screen.getAllByRole("group").map((group) => group.getAttribute("aria-label"))).toEqual(["Today", "Yesterday", expect.stringMatching(/2025/)]);
    // A day later, without a new list: the groups move on with the clock.
    act(() => vi.advanceTimersByTime(24 * 3_600_000));
    expect(headings()).toEqual(["Today", "Yesterday", expect.stringMatching(/29/), expect.stringMatching(/2025/)]);
  });

  it("the current row: selected with no version chosen, naming the people here; choosing rows selects them", () => {
    const v = version("auto", new Date(2026, 2, 30, 8, 0));
    const { calls } = setup({ list: [v], here: ["Bo", "Cy"] });
    const [current, row] = screen.getAllByRole("option");
    expect(current.getAttribute("aria-selected")).toBe("true");
    expect(current.className).toBe("ver sel");
    expect(current.querySelector(".tl")?.textContent).toBe("Current version now");
    expect(current.querySelector(".dt")?.textContent).toMatch(/^You, Bo.+Cy$/);
    fireEvent.click(row);
    expect(calls.onSelect).toHaveBeenLastCalledWith(v.id);
    expect(row.getAttribute("aria-selected")).toBe("true");
    expect(current.getAttribute("aria-selected")).toBe("false");
    fireEvent.click(current);
    expect(calls.onSelect).toHaveBeenLastCalledWith(null);
  });

  it("a failed list with nothing to show offers Try again; with data, the error stays quiet", () => {
    const { reload } = setup({ list: null, error: "You’re offline. This needs a connection." });
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toBe("You’re offline. This needs a connection. Try again");
    fireEvent.click(within(alert).getByRole("button", { name: "Try again" }));
    expect(reload).toHaveBeenCalledTimes(1);
    cleanup();
    setup({ list: [version("auto", new Date(now))], error: "You’re offline. This needs a connection." });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  const gates: { name: string; role: LocalNote["role"]; offline: boolean; reason: string | null; line: RegExp }[] = [
    { name: "an editor online", role: "editor", offline: false, reason: null, line: /^Restoring adds a new version on top\. Nothing anyone wrote after .+ is lost\.$/ },
    { name: "a commenter", role: "commenter", offline: false, reason: "Only people who can edit this note can restore a version.", line: /^Restoring adds/ },
    { name: "a viewer", role: "viewer", offline: false, reason: "Only people who can edit this note can restore a version.", line: /^Restoring adds/ },
    { name: "offline", role: "owner", offline: true, reason: "Restoring needs a connection.", line: /^Restoring needs a connection\.$/ },
  ];
  it.each(gates)("Restore this version for $name", async ({ role, offline, reason, line }) => {
    const v = version("auto", new Date(2026, 2, 30, 8, 0));
    const { restoreVersion, calls } = setup({ list: [v], selected: v.id, role, offline });
    const button = screen.getByRole("button", { name: /Restore this version/ });
    expect(document.querySelector(".hist-foot .note")?.textContent).toMatch(line);
    await act(async () => fireEvent.click(button));
    if (reason === null) {
      expect(restoreVersion).toHaveBeenCalledWith("srv-1", v.id);
      expect(calls.onRestored).toHaveBeenCalledWith(v);
    } else {
      expect(button.getAttribute("aria-disabled")).toBe("true");
      expect(screen.getByRole("tooltip").textContent).toBe(reason);
      expect(restoreVersion).not.toHaveBeenCalled();
    }
  });

  it("a failed restore shows the server's reason or the fallback, and a retry clears it", async () => {
    const v = version("auto", new Date(2026, 2, 30, 8, 0));
    let fail: unknown = new ApiError(409, { type: "about:blank", title: "Conflict", status: 409, detail: "The note changed meanwhile." });
    const { restoreVersion, calls } = setup({
      list: [v],
      selected: v.id,
      restoreVersion: async () => {
        if (fail) throw fail;
        return {};
      },
    });
    const restore = () => screen.getByRole("button", { name: /Restore this version/ });
    await act(async () => fireEvent.click(restore()));
    expect(screen.getByRole("alert").textContent).toBe("The note changed meanwhile.");
    fail = new Error("boom");
    await act(async () => fireEvent.click(restore()));
    expect(screen.getByRole("alert").textContent).toBe("The version wasn’t restored. Try again.");
    expect(calls.onRestored).not.toHaveBeenCalled();
    fail = null;
    await act(async () => fireEvent.click(restore()));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(calls.onRestored).toHaveBeenCalledWith(v);
    expect(restoreVersion).toHaveBeenCalledTimes(3);
  });

  it("naming: the form opens from the footer, the new version heads the list at once and the form closes", async () => {
    const older = version("auto", new Date(2026, 2, 29, 12, 0));
    const { nameVersion } = setup({ list: [older] });
    fireEvent.click(screen.getByRole("button", { name: /Name this version/ }));
    const field = screen.getByLabelText("Name this version");
    fireEvent.change(field, { target: { value: "  Launch " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(nameVersion).toHaveBeenCalledWith("srv-1", "Launch");
    expect(screen.queryByLabelText("Name this version")).toBeNull();
    const rows = screen.getAllByRole("option");
    expect(rows.map((row) => row.querySelector(".tl b")?.textContent)).toEqual(["Current version", "Launch", "Bo Marsh"]);
    expect(headings()).toEqual(["Today", "Yesterday"]);
  });

  it("offline, Name this version is disabled; cancelling the open form closes it", () => {
    setup({ offline: true });
    expect((screen.getByRole("button", { name: /Name this version/ }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    setup({ naming: true });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByLabelText("Name this version")).toBeNull();
    expect(screen.getByRole("button", { name: /Name this version/ })).toBeTruthy();
  });

  it("the frame: a labelled region whose close button closes it, and a list box outside the tab order", () => {
    const { calls } = setup();
    const region = screen.getByRole("complementary", { name: "Version history" });
    expect(region.className).toBe("hist");
    const list = within(region).getByRole("listbox", { name: "Versions" });
    expect(list.className).toBe("hist-list");
    expect(list.tabIndex).toBe(-1);
    fireEvent.click(within(region).getByRole("button", { name: "Close version history" }));
    expect(calls.onClose).toHaveBeenCalledTimes(1);
  });
});
