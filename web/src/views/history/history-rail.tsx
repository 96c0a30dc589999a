// The side panel listing a note's versions by day, with the current text on top, restoring and naming.
import { useState } from "react";
import { errorText, type ServerQuery, type VersionSummary } from "../../api";
import { shortcutKeys, useShortcuts } from "../../shortcuts/index.ts";
import { useServices } from "../../session/provider.tsx";
import type { LocalNote } from "../../store/local-note.ts";
import { Avatar, GatedButton, Icon, Kbd, formatList, useNow } from "../../ui";
import { NameVersionForm } from "./name-version-form.tsx";
import { timeLabel } from "./version-labels.ts";
import { dayGroups, versionRow, type RowIcon } from "./version-rows.ts";

export interface HistoryRailProps {
  readonly note: Pick<LocalNote, "serverId" | "role">;
  /** The "versions:" query of the note, newest first. */
  readonly versions: ServerQuery<VersionSummary[]>;
  /** The previewed version's id; null is the current text. */
  readonly selected: string | null;
  /** Names of the people editing the note live now. */
  readonly here: readonly string[];
  readonly me: { readonly id: string; readonly name: string } | null;
  readonly offline: boolean;
  readonly naming: boolean;
  readonly onNaming: (naming: boolean) => void;
  readonly onSelect: (versionId: string | null) => void;
  readonly onRestored: (version: VersionSummary) => void;
  readonly onClose: () => void;
}

/** Why the selected version cannot be restored now, or null when it can. */
export function restoreUnavailable(role: LocalNote["role"], offline: boolean): string | null {
  if (offline) return "Restoring needs a connection.";
  if (role === "viewer" || role === "commenter") return "Only people who can edit this note can restore a version.";
  return null;
}

function RowIconView({ icon }: { readonly icon: RowIcon }) {
  if ("avatar" in icon) return <Avatar person={icon.agent ? { ...icon.avatar, kind: "agent" } : icon.avatar} />;
  return (
    <span className="ic" aria-hidden="true">
      <Icon name={icon.icon} size="sm" />
    </span>
  );
}

function VersionRowView({ version, me, selected, onSelect }: {
  readonly version: VersionSummary;
  readonly me: HistoryRailProps["me"];
  readonly selected: boolean;
  readonly onSelect: () => void;
}) {
  const row = versionRow(version, me);
  return (
    <button type="button" role="option" aria-selected={selected} className={selected ? "ver sel" : "ver"} onClick={onSelect}>
      <RowIconView icon={row.icon} />
      <span className="tx">
        <span className="tl">
          <b>{row.title}</b> <time dateTime={version.createdAt}>{timeLabel(version.createdAt)}</time>
        </span>
        <span className="dt">{row.detail}</span>
        {row.badge && (
          <span className="badge2">
            <Icon name={row.badge.icon} size="xs" /> {row.badge.text}
          </span>
        )}
      </span>
    </button>
  );
}

export function HistoryRail(props: HistoryRailProps) {
  const { note, versions, selected, here, me, offline, naming, onNaming, onSelect, onRestored, onClose } = props;
  const { api } = useServices();
  const now = useNow(30_000);
  const nameKeys = shortcutKeys(useShortcuts(), "nameVersion");
  const [restoring, setRestoring] = useState(false);
  const [restoreError, setRestoreError] = useState<string | null>(null);
  const loaded = versions.data;
  const chosen = selected === null ? undefined : loaded?.find((version) => version.id === selected);
  const groups = dayGroups(loaded ?? [], now);
  const you = me ?? { id: "me", name: "You" };

  const restore = async () => {
    if (!chosen || note.serverId === null || restoring) return;
    setRestoring(true);
    setRestoreError(null);
    try {
      await api.restoreVersion(note.serverId, chosen.id);
    } catch (failure) {
      setRestoreError(errorText(failure, "The version wasn’t restored. Try again."));
      return;
    } finally {
      setRestoring(false);
    }
    onRestored(chosen);
  };

  const named = (version: VersionSummary | null) => {
    if (version) versions.set([version, ...(versions.data ?? []).filter((known) => known.id !== version.id)]);
    onNaming(false);
  };

  return (
    <aside className="hist" aria-label="Version history">
      <div className="rail-head">
        <h2>Version history</h2>
        <span className="sp" />
        <button type="button" className="btn quiet icon" aria-label="Close version history" onClick={onClose}>
          <Icon name="close" />
        </button>
      </div>
      <div className="hist-list" role="listbox" aria-label="Versions" tabIndex={-1}>
        <div className="hist-day">Today</div>
        <button
          type="button"
          role="option"
          aria-selected={!chosen}
          className={chosen ? "ver" : "ver sel"}
          onClick={() => onSelect(null)}
        >
          <Avatar person={you} />
          <span className="tx">
            <span className="tl">
              <b>Current version</b> <time>now</time>
            </span>
            <span className="dt">{here.length > 0 ? `You, ${formatList(here)}` : "You"}</span>
          </span>
        </button>
        {versions.error !== null && loaded === null && (
          <p className="err" role="alert">
            {versions.error}{" "}
            <button type="button" className="link" onClick={versions.reload}>
              Try again
            </button>
          </p>
        )}
        {groups.map((group, index) => (
          <div key={`${index}:${group.day}`} role="group" aria-label={group.day}>
            {!(index === 0 && group.day === "Today") && <div className="hist-day">{group.day}</div>}
            {group.items.map((version) => (
              <VersionRowView
                key={version.id}
                version={version}
                me={me}
                selected={version.id === chosen?.id}
                onSelect={() => onSelect(version.id)}
              />
            ))}
          </div>
        ))}
      </div>
      <div className="hist-foot">
        {restoreError !== null && (
          <p className="err" role="alert">
            {restoreError}
          </p>
        )}
        {chosen ? (
          <>
            <GatedButton className="btn primary block" unavailable={restoreUnavailable(note.role, offline)} busy={restoring} onClick={() => void restore()}>
              <Icon name="restore" /> Restore this version
            </GatedButton>
            <p className="note">
              {offline
                ? "Restoring needs a connection."
                : `Restoring adds a new version on top. Nothing anyone wrote after ${timeLabel(chosen.createdAt)} is lost.`}
            </p>
          </>
        ) : naming ? (
          <NameVersionForm note={note} offline={offline} onDone={named} />
        ) : (
          <button type="button" className="btn secondary block" disabled={offline} onClick={() => onNaming(true)}>
            <Icon name="star" /> Name this version
            {nameKeys && <Kbd keys={nameKeys} />}
          </button>
        )}
      </div>
    </aside>
  );
}
