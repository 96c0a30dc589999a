import { describe, expect, it } from "vitest";
import { reloadAfterFlush, registerBeforeReload } from "../session/before-reload.ts";
import { onPageExit } from "../shell/page-exit.ts";
import type { SyncSummary } from "../session/settings-services.ts";
import { isDefaultServer, passkeyPageUrl, settingsSections, webSettingsLink } from "./sections.ts";
import { deviceLine, signOutNeedsConfirm, syncStatusText } from "./sync-text.ts";

const build = { apiBaseUrl: "https://api.orvunotes.app/", webAppUrl: "https://app.orvunotes.app" };

describe("section links", () => {
  it.each([
    { name: "built-in server", api: "https://api.orvunotes.app/v1", section: "general", expected: "https://app.orvunotes.app/?settings=general" },
    { name: "same origin, other path", api: "https://api.orvunotes.app", section: "agents", expected: "https://app.orvunotes.app/?settings=agents" },
    { name: "other port is another origin", api: "https://api.orvunotes.app:8443/", section: "general", expected: null },
    { name: "self-hosted", api: "https://notes.example.org/", section: "general", expected: null },
    { name: "http is another origin", api: "http://api.orvunotes.app/", section: "general", expected: null },
    { name: "not an address", api: "nonsense", section: "general", expected: null },
  ])("webSettingsLink: $name", ({ api, section, expected }) => {
    expect(webSettingsLink(api, section, build)).toBe(expected);
    expect(isDefaultServer(api, build.apiBaseUrl)).toBe(expected !== null);
  });

  it.each([
    { api: "https://notes.example.org/api/", expected: "https://notes.example.org/account/passkey" },
    { api: "http://127.0.0.1:3000", expected: "http://127.0.0.1:3000/account/passkey" },
    { api: "no address", expected: null },
  ])("passkeyPageUrl($api)", ({ api, expected }) => expect(passkeyPageUrl(api)).toBe(expected));

  it("lists the nine sections in order", () => {
    expect(settingsSections.map((s) => s.id)).toEqual(["general", "appearance", "editor", "shortcuts", "sync", "sharing", "agents", "privacy", "about"]);
  });
});

const summary = (status: Partial<SyncSummary["status"]>, notesOnDevice = 0): SyncSummary => ({ status: { phase: "idle", lastSyncedAt: null, pending: 0, error: null, ...status }, notesOnDevice });
const now = Date.parse("2026-01-02T10:00:00Z");

describe("sync pane texts", () => {
  it.each([
    { name: "nothing yet", summary: null, status: "Checking…", device: "0 notes available offline.", ask: true },
    { name: "offline", summary: summary({ phase: "offline" }, 3), status: "Offline. Edits are saved here and sync when you reconnect.", device: "3 notes available offline.", ask: false },
    { name: "error", summary: summary({ phase: "error", error: "Server busy" }), status: "Paused: Server busy. Orvu retries on its own.", device: "0 notes available offline.", ask: false },
    { name: "error without text", summary: summary({ phase: "error" }), status: "Paused: the server had a problem. Orvu retries on its own.", device: "0 notes available offline.", ask: false },
    { name: "signed out", summary: summary({ phase: "signedOut" }), status: "Signed out. Sign in to sync.", device: "0 notes available offline.", ask: false },
    { name: "syncing with pending", summary: summary({ phase: "syncing", pending: 2 }, 1), status: "Syncing…", device: "1 note available offline, 2 waiting to sync.", ask: true },
    { name: "idle, never", summary: summary({}), status: "Not synced yet", device: "0 notes available offline.", ask: false },
    { name: "idle, recent", summary: summary({ lastSyncedAt: "2026-01-02T09:59:40Z" }, 1), status: "Synced just now", device: "1 note available offline.", ask: false },
    { name: "idle, one refused note", summary: summary({ lastSyncedAt: "2026-01-02T09:59:40Z", pending: 1, stuck: 1 }, 2), status: "Synced just now", device: "2 notes available offline, 1 can’t sync.", ask: true },
    { name: "idle, refused and waiting", summary: summary({ phase: "syncing", pending: 3, stuck: 2 }, 4), status: "Syncing…", device: "4 notes available offline, 1 waiting to sync, 2 can’t sync.", ask: true },
  ])("$name", ({ summary, status, device, ask }) => {
    expect(syncStatusText(summary, now)).toBe(status);
    expect(deviceLine(summary)).toBe(device);
    expect(signOutNeedsConfirm(summary)).toBe(ask);
  });
});

describe("reloadAfterFlush", () => {
  it("hands the views' typing to the stores first, waits for every flush once, also when asked twice, and reloads once", async () => {
    const order: string[] = [];
    let release!: () => void;
    const stopCommit = onPageExit(() => order.push("committed"), { phase: "commit" });
    registerBeforeReload(() => new Promise<void>((r) => (release = () => (order.push("flushed"), r()))));
    registerBeforeReload(async () => {
      throw new Error("broken flush");
    });
    const reload = () => order.push("reload");
    const first = reloadAfterFlush(reload);
    const second = reloadAfterFlush(reload);
    await Promise.resolve();
    expect(order).toEqual(["committed"]);
    release();
    await Promise.all([first, second]);
    expect(order).toEqual(["committed", "flushed", "reload"]);
    stopCommit();
  });
});
