// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { looksMaximized, WindowCaption } from "./window-caption.tsx";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the window's own caption buttons", () => {
  it.each(["native", "overlay"] as const)("draws nothing under a %s title bar", (titleBar) => {
    const { container } = render(<WindowCaption titleBar={titleBar} />);
    expect(container.innerHTML).toBe("");
  });

  it("draws Minimize, Maximize and Close outside the tab order; outside the shell they do nothing", () => {
    render(<WindowCaption titleBar="custom" />);
    const group = screen.getByRole("group", { name: "Window" });
    const buttons = [...group.querySelectorAll("button")];
    expect(buttons.map((b) => [b.getAttribute("aria-label"), b.tabIndex])).toEqual([
      ["Minimize", -1],
      ["Maximize", -1],
      ["Close", -1],
    ]);
    expect(buttons[2].className).toBe("close");
    for (const button of buttons) fireEvent.click(button);
  });

  it("inside the shell it sends only the command the main window is granted, and a refused press fails without a call", async () => {
    const calls: string[] = [];
    vi.stubGlobal("__ORVU_SHELL__", true);
    vi.stubGlobal("__ORVU__", {
      windowLabel: "main",
      invoke: async (command: string) => {
        calls.push(command);
        return null;
      },
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<WindowCaption titleBar="custom" />);
    const cases = [
      ["Minimize", [], 1],
      ["Maximize", ["plugin:window|internal_toggle_maximize"], 1],
      ["Close", [], 2],
    ] as const;
    for (const [name, sent, failures] of cases) {
      calls.length = 0;
      fireEvent.click(screen.getByRole("button", { name }));
      await vi.waitFor(() => expect(error).toHaveBeenCalledTimes(failures));
      expect(calls, name).toEqual(sent);
    }
    expect(error.mock.calls.map((c) => c[0])).toEqual(["window action failed", "window action failed"]);
    error.mockRestore();
  });

  it("shows Restore while the window fills the screen's work area, read again on every resize", async () => {
    vi.stubGlobal("__ORVU_SHELL__", true);
    vi.stubGlobal("__ORVU__", { windowLabel: "main", invoke: async () => null });
    const size = (outerWidth: number, outerHeight: number) => {
      Object.defineProperty(window, "outerWidth", { value: outerWidth, configurable: true });
      Object.defineProperty(window, "outerHeight", { value: outerHeight, configurable: true });
    };
    Object.defineProperty(window.screen, "availWidth", { value: 1920, configurable: true });
    Object.defineProperty(window.screen, "availHeight", { value: 1040, configurable: true });
    size(1920, 1040);
    render(<WindowCaption titleBar="custom" />);
    await screen.findByRole("button", { name: "Restore" });
    size(1200, 780);
    fireEvent(window, new Event("resize"));
    await screen.findByRole("button", { name: "Maximize" });
  });

  it.each([
    ["a window filling the work area", { outerWidth: 1920, outerHeight: 1040, screen: { availWidth: 1920, availHeight: 1040 } }, true],
    ["one wider than it (frame overhang)", { outerWidth: 1930, outerHeight: 1050, screen: { availWidth: 1920, availHeight: 1040 } }, true],
    ["one as wide but shorter", { outerWidth: 1920, outerHeight: 900, screen: { availWidth: 1920, availHeight: 1040 } }, false],
    ["a screen that reports no size", { outerWidth: 0, outerHeight: 0, screen: { availWidth: 0, availHeight: 0 } }, false],
  ])("looksMaximized: %s", (_name, win, expected) => {
    expect(looksMaximized(win as unknown as Window)).toBe(expected);
  });
});
