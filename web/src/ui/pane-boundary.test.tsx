// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PaneBoundary, PaneFailure } from "./pane-boundary.tsx";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const faults = { on: true };
function Fragile({ name }: { name: string }) {
  if (faults.on && name === "bad") throw new RangeError("Maximum call stack size exceeded");
  return <p>showing {name}</p>;
}

const pane = (name: string) => (
  <div>
    <p>beside the pane</p>
    <PaneBoundary what="the editor screen" resetKey={name} fallback={(retry) => <PaneFailure text="This note couldn’t be shown." retry={retry} />}>
      <Fragile name={name} />
    </PaneBoundary>
  </div>
);

describe("a pane's error boundary", () => {
  it("shows the pane's fallback beside the rest, logs the failure, and renders again on Try again or another note", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    faults.on = true;
    const { rerender } = render(pane("bad"));
    expect(screen.getByText("beside the pane")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toContain("This note couldn’t be shown.");
    expect(logged.mock.calls.some((call) => call[0] === "the editor screen failed" && call[1] instanceof RangeError)).toBe(true);

    // Still failing: Try again shows the fallback again.
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByRole("alert")).toBeTruthy();
    faults.on = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("showing bad")).toBeTruthy();

    faults.on = true;
    rerender(pane("good"));
    expect(screen.getByText("showing good")).toBeTruthy();
    rerender(pane("bad"));
    expect(screen.getByRole("alert")).toBeTruthy();
    rerender(pane("good"));
    expect(screen.getByText("showing good")).toBeTruthy();
  });
});
