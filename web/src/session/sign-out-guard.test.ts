import { describe, expect, it, vi } from "vitest";
import { initialUiState, UiStore } from "./ui-store.ts";
import { requestSignOut } from "./sign-out-guard.ts";

describe("sign-out guard", () => {
  it.each([
    [0, true, null],
    [1, false, { kind: "confirmSignOut" }],
    [12, false, { kind: "confirmSignOut" }],
  ])("%i unsent notes: signs out at once %s, overlay %j", (pending, signedOut, overlay) => {
    const ui = new UiStore(initialUiState);
    const auth = { signOut: vi.fn(async () => {}) };
    requestSignOut({ repo: { pendingCount: () => pending }, ui, auth });
    expect(auth.signOut).toHaveBeenCalledTimes(signedOut ? 1 : 0);
    expect(ui.getState().overlay).toEqual(overlay);
  });
});
