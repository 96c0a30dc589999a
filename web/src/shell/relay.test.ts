import { afterEach, describe, expect, it, vi } from "vitest";
import type { RelayMessage } from "./relay-message.ts";
import { relayChannelName, WindowRelay } from "./relay.ts";
import { installFakeShell } from "./test-support.ts";

const relays: WindowRelay[] = [];
const channels: BroadcastChannel[] = [];

afterEach(() => {
  relays.splice(0).forEach((r) => r.dispose());
  channels.splice(0).forEach((c) => c.close());
  vi.unstubAllGlobals();
});

function relay(): { relay: WindowRelay; heard: RelayMessage[] } {
  const r = new WindowRelay();
  relays.push(r);
  const heard: RelayMessage[] = [];
  r.on((m) => heard.push(m));
  return { relay: r, heard };
}

/** Another page's raw posts on the channel. */
function rawChannel(): BroadcastChannel {
  const channel = new BroadcastChannel(relayChannelName);
  channels.push(channel);
  return channel;
}

const envelope = (id: string, message: unknown) => ({ id, from: "another-page", message });
const sentinel = (id = "sentinel") => envelope(id, { type: "sync-now" });

describe("WindowRelay", () => {
  it("delivers valid envelopes, strips extra fields, and drops invalid ones silently", async () => {
    const { heard } = relay();
    const raw = rawChannel();
    const dropped = [
      "not an envelope",
      { id: "x", message: { type: "sync-now" } },
      envelope("a", { type: "launch-missiles" }),
      envelope("b", { type: "open-external", url: `https://example.com/${"a".repeat(4097 - 20)}` }),
      envelope("c", { type: "open-external", url: "ftp://example.com/" }),
      envelope("d", { type: "sync-summary", status: { phase: "busy", lastSyncedAt: null, pending: 0, error: null }, notesOnDevice: 1 }),
    ];
    expect((dropped[3] as { message: { url: string } }).message.url).toHaveLength(4097);
    for (const data of dropped) raw.postMessage(data);
    raw.postMessage({ ...envelope("e", { type: "open-external", url: "HTTPS://example.com/", target: "_top" }), extra: true });
    raw.postMessage(envelope("f", { type: "session-changed", reason: "signedOut" }));
    raw.postMessage(envelope("g", { type: "session-changed", reason: "forgotten" }));
    raw.postMessage(envelope("h", { type: "session-changed" }));
    raw.postMessage(sentinel());
    await vi.waitFor(() => expect(heard).toHaveLength(5));
    expect(heard).toEqual([
      { type: "open-external", url: "HTTPS://example.com/" },
      { type: "session-changed", reason: "signedOut" },
      { type: "session-changed", reason: "ended" },
      { type: "session-changed", reason: "ended" },
      { type: "sync-now" },
    ]);
  });

  it("never hears its own posts; other relays of the page do", async () => {
    const a = relay();
    const b = relay();
    a.relay.post({ type: "request-summary" });
    b.relay.post({ type: "sync-now" });
    await vi.waitFor(() => expect([a.heard, b.heard]).toEqual([[{ type: "sync-now" }], [{ type: "request-summary" }]]));
  });

  it("delivers an envelope once however often it comes, until 200 newer ones pushed its id out", async () => {
    const shell = installFakeShell();
    const { relay: r, heard } = relay();
    await vi.waitFor(() => expect(shell.listenerCount(relayChannelName)).toBe(1));
    const raw = rawChannel();
    const first = envelope("first", { type: "export-notes" });
    raw.postMessage(first);
    shell.fire(relayChannelName, first);
    raw.postMessage(sentinel("s0"));
    await vi.waitFor(() => expect(heard).toHaveLength(2));
    expect(heard[0]).toEqual({ type: "export-notes" });
    // After 199 newer ids "first" is still remembered; the 200th pushes it out.
    for (let i = 1; i < 199; i++) shell.fire(relayChannelName, envelope(`s${i}`, { type: "sync-now" }));
    shell.fire(relayChannelName, first);
    expect(heard).toHaveLength(200);
    shell.fire(relayChannelName, envelope("s199", { type: "sync-now" }));
    shell.fire(relayChannelName, first);
    expect(heard).toHaveLength(202);
    expect(heard.at(-1)).toEqual({ type: "export-notes" });
    // Posting also tries the shell event; the refusal is ignored.
    r.post({ type: "shortcuts-changed" });
    expect(shell.calls.at(-1)).toMatchObject({ command: "plugin:event|emit", args: { event: relayChannelName } });
  });

  it("calls a listener added during a delivery from the next message on", () => {
    const shell = installFakeShell();
    const r = new WindowRelay();
    relays.push(r);
    const late: RelayMessage[] = [];
    let removeSelf = () => {};
    const calls: string[] = [];
    removeSelf = r.on(() => {
      calls.push("first");
      r.on((m) => late.push(m));
      removeSelf();
    });
    r.on(() => calls.push("second"));
    shell.fire(relayChannelName, envelope("1", { type: "sync-now" }));
    shell.fire(relayChannelName, envelope("2", { type: "request-summary" }));
    expect(calls).toEqual(["first", "second", "second"]);
    expect(late).toEqual([{ type: "request-summary" }]);
  });

  it("ends shell listening that is set up only after dispose, and hears nothing after dispose", async () => {
    const shell = installFakeShell();
    let finishListen: () => void = () => {};
    const listen = shell.global.listen;
    shell.global.listen = (event, handler) => new Promise((resolve) => (finishListen = () => resolve(listen(event, handler))));
    const { relay: r, heard } = relay();
    r.dispose();
    finishListen();
    await vi.waitFor(() => expect(shell.listenerCount(relayChannelName)).toBe(0));
    shell.global.listen = listen;
    const live = relay();
    rawChannel().postMessage(sentinel());
    await vi.waitFor(() => expect(live.heard).toHaveLength(1));
    expect(heard).toEqual([]);
  });
});
