// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { GatedButton } from "./gated.tsx";

afterEach(cleanup);

describe("GatedButton", () => {
  it.each([
    { name: "available, idle", reason: null, busy: false, calls: 1, disabled: false, ariaDisabled: null, tip: false },
    { name: "available, busy", reason: null, busy: true, calls: 0, disabled: true, ariaDisabled: null, tip: false },
    { name: "a reason, idle", reason: "Name the key first.", busy: false, calls: 0, disabled: false, ariaDisabled: "true", tip: true },
    { name: "a reason while busy: busy wins", reason: "Name the key first.", busy: true, calls: 0, disabled: true, ariaDisabled: null, tip: false },
  ])("$name", ({ reason, busy, calls, disabled, ariaDisabled, tip }) => {
    const onClick = vi.fn();
    const { container } = render(
      <GatedButton unavailable={reason} busy={busy} onClick={onClick}>
        Create key
      </GatedButton>,
    );
    const button = screen.getByRole("button", { name: "Create key" });
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(calls);
    expect(button.hasAttribute("disabled")).toBe(disabled);
    expect(button.getAttribute("aria-disabled")).toBe(ariaDisabled);
    expect(button.getAttribute("aria-busy")).toBe(busy ? "true" : null);
    expect(container.querySelector(".gated.shown .tip")?.textContent ?? null).toBe(tip ? reason : null);
  });
});
