// Tells the user that an agent has just edited the open note: after a quiet spell following a
// change no human made, it compares the note's newest "agent_edited" activity with the last one
// seen, and reports the agent's checkpoint version when it is new.
import type { Activity, VersionSummary } from "../api/contract.ts";

export interface AgentEditEvent {
  key: string;
  serverId: string;
  versionId: string;
  onBehalfOf: string | null;
}

export interface AgentEditWatcherDependencies {
  latestActivity(serverId: string): Promise<readonly Activity[]>;
  latestVersions(serverId: string): Promise<readonly VersionSummary[]>;
  me(): string | null;
  onAgentEdit(event: AgentEditEvent): void;
  debounceMs?: number;
}

export const agentEditDebounceMs = 800;

/** The note's newest agent edit as "<activity id>:<edits>", or null when there is none. */
export function agentEditSignature(items: readonly Activity[]): string | null {
  const edit = items.find((item) => item.kind === "agent_edited");
  if (!edit) return null;
  return `${edit.id}:${String(edit.data.edits ?? 1)}`;
}

export class AgentEditWatcher {
  private readonly deps: AgentEditWatcherDependencies;
  private watched: { key: string; serverId: string } | null = null;
  // Null means "no agent edit yet"; undefined means reading it failed, so nothing is reported.
  private baseline: Promise<string | null | undefined> = Promise.resolve(undefined);
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(deps: AgentEditWatcherDependencies) {
    this.deps = deps;
  }

  watch(key: string, serverId: string): void {
    if (this.watched?.key === key && this.watched.serverId === serverId) return;
    this.stop();
    this.watched = { key, serverId };
    this.baseline = this.signature(serverId);
  }

  stop(): void {
    this.watched = null;
    this.generation++;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** A change of the shared text from elsewhere; `humanActive` when a person was active within 1.5 s. */
  remoteText(humanActive: boolean): void {
    if (!this.watched || humanActive) return;
    if (this.timer !== null) clearTimeout(this.timer);
    const generation = this.generation;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.check(generation);
    }, this.deps.debounceMs ?? agentEditDebounceMs);
  }

  private async signature(serverId: string): Promise<string | null | undefined> {
    try {
      return agentEditSignature(await this.deps.latestActivity(serverId));
    } catch {
      return undefined;
    }
  }

  private async check(generation: number): Promise<void> {
    const watched = this.watched;
    if (!watched) return;
    try {
      const old = await this.baseline;
      const items = await this.deps.latestActivity(watched.serverId);
      if (generation !== this.generation) return;
      const next = agentEditSignature(items);
      this.baseline = Promise.resolve(next);
      if (old === undefined || next === null || next === old) return;
      const versions = await this.deps.latestVersions(watched.serverId);
      if (generation !== this.generation) return;
      const checkpoint = versions.find((v) => v.kind === "agent_checkpoint");
      if (!checkpoint) return;
      const actor = items.find((item) => item.kind === "agent_edited")?.actor ?? null;
      const onBehalfOf = actor && actor.id !== this.deps.me() ? actor.name : null;
      this.deps.onAgentEdit({ key: watched.key, serverId: watched.serverId, versionId: checkpoint.id, onBehalfOf });
    } catch {
      // The watcher stays silent on failure.
    }
  }
}
