// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { WindowCaption } from "./window-caption.tsx";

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

  it("inside the shell it asks the window to act and shows Restore while maximized", async () => {
    const calls: string[] = [];
    vi.stubGlobal("__ORVU_SHELL__", true);
    vi.stubGlobal("__ORVU__", {
      windowLabel: "main",
      invoke: async (command: string) => {
        calls.push(command);
        if (command === "plugin:window|is_maximized") return true;
        if (command === "plugin:window|minimize") throw new Error("refused");
        return null;
      },
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<WindowCaption titleBar="custom" />);
    await screen.findByRole("button", { name: "Restore" });
    fireEvent.click(screen.getByRole("button", { name: "Minimize" }));
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith("window action failed", expect.anything()));
    expect(calls).toEqual(["plugin:window|is_maximized", "plugin:window|minimize", "plugin:window|internal_toggle_maximize"]);
    error.mockRestore();
  });
});
