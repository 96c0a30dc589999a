// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { VersionSummary } from "../../api/contract.ts";
import { ServicesProvider } from "../../session/provider.tsx";
import type { SessionServices } from "../../session/services.ts";
import { NameVersionForm } from "./name-version-form.tsx";

const version: VersionSummary = {
  id: "0b6f4c1e-2d3a-4f5b-8c7d-9e0a1b2c3d4e",
  kind: "named",
  label: "Launch",
  title: "t",
  excerpt: "",
  length: 1,
  createdBy: null,
  createdAt: "2026-01-01T00:00:00Z",
};

function setup(nameVersion: (id: string, label: string) => Promise<VersionSummary>, offline = false) {
  const services = { api: { nameVersion }, auth: { kind: "dev" }, sync: {}, repo: {} } as unknown as SessionServices;
  const onDone = vi.fn();
  render(
    <ServicesProvider services={services}>
      <NameVersionForm note={{ serverId: "srv-1" }} offline={offline} onDone={onDone} />
    </ServicesProvider>,
  );
  const field = screen.getByLabelText("Name this version") as HTMLInputElement;
  // The gated button is made anew when its reason comes or goes, so it is looked up each time.
  const save = () => screen.getByRole("button", { name: /Save/ });
  return { onDone, field, save };
}

afterEach(cleanup);

describe("NameVersionForm", () => {
  it("refuses a blank name with its reason, sends the trimmed name and hands back the version", async () => {
    const nameVersion = vi.fn(async () => version);
    const { onDone, field, save } = setup(nameVersion);
    expect(document.activeElement).toBe(field);
    expect(field.maxLength).toBe(120);
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.click(save());
    expect(save().getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByRole("tooltip").textContent).toBe("Name the version first.");
    expect(nameVersion).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "  Launch  " } });
    await act(async () => fireEvent.click(save()));
    expect(nameVersion).toHaveBeenCalledWith("srv-1", "Launch");
    expect(onDone).toHaveBeenCalledWith(version);
  });

  it("keeps the name and shows the error when saving fails; Escape cancels without reaching the window", async () => {
    const { onDone, field, save } = setup(async () => {
      throw new Error("socket closed");
    });
    fireEvent.change(field, { target: { value: "Launch" } });
    await act(async () => fireEvent.click(save()));
    expect(screen.getByRole("alert").textContent).toBe("The version wasn’t saved. Try again.");
    expect(field.value).toBe("Launch");
    expect(onDone).not.toHaveBeenCalled();
    const windowEscape = vi.fn();
    window.addEventListener("keydown", windowEscape);
    fireEvent.keyDown(field, { key: "Escape" });
    window.removeEventListener("keydown", windowEscape);
    expect(onDone).toHaveBeenCalledWith(null);
    expect(windowEscape).not.toHaveBeenCalled();
  });

  it("offline, Save explains that naming needs a connection", () => {
    const nameVersion = vi.fn(async () => version);
    const { field, save } = setup(nameVersion, true);
    fireEvent.change(field, { target: { value: "Launch" } });
    fireEvent.click(save());
    expect(screen.getByRole("tooltip").textContent).toBe("Naming needs a connection.");
    expect(nameVersion).not.toHaveBeenCalled();
  });
});
