// What each version row of the history panel shows, by kind, and the day groups of the list.
import type { VersionSummary } from "../../api/contract.ts";
import type { IconName } from "../../ui/icons.ts";
import { dayLabel } from "./version-labels.ts";

export type RowIcon =
  | { avatar: { id: string; name: string }; agent?: boolean }
  | { icon: IconName };

export interface VersionRow {
  icon: RowIcon;
  title: string;
  detail: string;
  badge: { icon: IconName; text: string } | null;
}

/** The icon, title, detail line and badge of a version's row; `me` is the signed-in user. */
export function versionRow(version: VersionSummary, me: { id: string } | null): VersionRow {
  const author = version.createdBy;
  const title = version.label || author?.name || "Someone";
  const authorIcon: RowIcon = author ? { avatar: author } : { icon: "history" };
  switch (version.kind) {
    case "auto":
      return { icon: authorIcon, title, detail: "Edited the note", badge: null };
    case "named":
      return {
        icon: { icon: "bookmark" },
        title,
        detail: author && me && author.id === me.id ? "Named by you" : `Named by ${author?.name ?? "someone"}`,
        badge: { icon: "star", text: "Named version" },
      };
    case "pre_restore":
      return { icon: { icon: "restore" }, title, detail: "Text before a restore", badge: { icon: "restore", text: "Restored" } };
    case "agent_checkpoint":
      return {
        icon: { avatar: { id: author?.id ?? "agent", name: author?.name ?? "Agent" }, agent: true },
        title,
        detail: "Checkpoint before the agent’s edit",
        badge: { icon: "agent", text: "Agent checkpoint" },
      };
    case "published":
      return { icon: authorIcon, title, detail: "Published to the web", badge: null };
  }
}

/** Consecutive versions with the same day label, in the list's order. */
export function dayGroups<T extends Pick<VersionSummary, "createdAt">>(
  versions: readonly T[],
  now: number | Date,
  locale?: string,
): { day: string; items: T[] }[] {
  const groups: { day: string; items: T[] }[] = [];
  for (const version of versions) {
    const day = dayLabel(version.createdAt, now, locale);
    const last = groups[groups.length - 1];
    if (last && last.day === day) last.items.push(version);
    else groups.push({ day, items: [version] });
  }
  return groups;
}
