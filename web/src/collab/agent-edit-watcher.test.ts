import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Activity, VersionSummary } from "../api/contract.ts";
import { AgentEditWatcher, agentEditSignature, type AgentEditEvent } from "./agent-edit-watcher.ts";
import { agentEditText } from "./agent-edit-notice.tsx";

const at = "2026-01-01T00:00:00.000Z";
const activity = (id: string, kind: string, edits?: number, actor = { id: "bo", name: "Bo Marsh" }): Activity =>
  ({ id, kind, actor, subject: null, data: edits === undefined ? {} : { edits }, createdAt: at, updatedAt: at }) as Activity;
const version = (id: string, kind: string) => ({ id, kind, label: null, title: "", excerpt: "", length: 0, createdBy: null, createdAt: at }) as VersionSummary;

describe("agentEditSignature", () => {
  it.each([
    { name: "none", items: [activity("c", "comment_added")], signature: null },
    { name: "the first agent edit", items: [activity("c", "comment_added"), activity("a", "agent_edited", 3), activity("b", "agent_edited", 1)], signature: "a:3" },
    { name: "no edits count is 1", items: [activity("a", "agent_edited")], signature: "a:1" },
  ])("$name", ({ items, signature }) => expect(agentEditSignature(items)).toBe(signature));
});

describe("agentEditText", () => {
  it.each([
    { onBehalfOf: "Bo Marsh", text: "Bo’s agent edited this note. Checkpoint saved." },
    { onBehalfOf: null, text: "Your agent edited this note. Checkpoint saved." },
  ])("$onBehalfOf", ({ onBehalfOf, text }) => expect(agentEditText(onBehalfOf)).toBe(text));
});

describe("AgentEditWatcher", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  function setup(first: Activity[] | Error, me = "ada") {
    let items: Activity[] | Error = first;
    const events: AgentEditEvent[] = [];
    const versions = vi.fn(async () => [version("v0", "auto"), version("cp", "agent_checkpoint")]);
    const watcher = new AgentEditWatcher({
      latestActivity: async () => {
        if (items instanceof Error) throw items;
        return items;
      },
      latestVersions: versions,
      me: () => me,
      onAgentEdit: (e) => events.push(e),
    });
    watcher.watch("k", "s");
    const change = async (next: Activity[] | Error, humanActive = false) => {
      items = next;
      watcher.remoteText(humanActive);
      await vi.advanceTimersByTimeAsync(800);
    };
    return { watcher, events, versions, change };
  }

  it("a note with no agent edit yet notifies on its first", async () => {
    const { events, change } = setup([]);
    await change([activity("a", "agent_edited", 1)]);
    expect(events).toEqual([{ key: "k", serverId: "s", versionId: "cp", onBehalfOf: "Bo Marsh" }]);
  });

  it("names nobody for the user's own agent, and reports a grown burst again", async () => {
    const { events, change } = setup([activity("a", "agent_edited", 1, { id: "ada", name: "Ada" })]);
    await change([activity("a", "agent_edited", 2, { id: "ada", name: "Ada" })]);
    expect(events.map((e) => e.onBehalfOf)).toEqual([null]);
  });

  it.each([
    { name: "an unchanged signature", first: [activity("a", "agent_edited", 1)], next: [activity("a", "agent_edited", 1)], humanActive: false },
    { name: "a human active just now", first: [], next: [activity("a", "agent_edited", 1)], humanActive: true },
    { name: "a failed first read", first: new Error("offline"), next: [activity("a", "agent_edited", 1)], humanActive: false },
    { name: "a failing read", first: [], next: new Error("offline"), humanActive: false },
  ])("stays silent for $name", async ({ first, next, humanActive }) => {
    const { events, versions, change } = setup(first);
    await change(next, humanActive);
    expect(events).toEqual([]);
    expect(versions).not.toHaveBeenCalled();
  });

  it("gives up a check once stopped", async () => {
    const { watcher, events } = setup([]);
    watcher.remoteText(false);
    watcher.stop();
    await vi.advanceTimersByTimeAsync(800);
    expect(events).toEqual([]);
  });
});
