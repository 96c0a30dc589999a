// The open note's comment threads and mentionable people, loaded for the panel and for the
// editor's highlights, and the marks the editor shows for them.
import { useMemo, useRef } from "react";
import type { CommentThread, Mentionable } from "../../api/contract.ts";
import type { ApiClient } from "../../api/client.ts";
import { useServerQuery, type ServerQuery } from "../../api/use-server-query.ts";
import { commentMarksTracker, type CommentMarksTracker } from "../comments/comment-marks-tracker.ts";
import type { CommentMark } from "../editor/mounted-editor.ts";

export const threadsOpenPollMs = 15_000;
export const threadsClosedPollMs = 60_000;

const noMarks: readonly CommentMark[] = [];

export interface CommentsHosting {
  readonly threads: ServerQuery<CommentThread[]>;
  readonly people: ServerQuery<Mentionable[]>;
  readonly marks: readonly CommentMark[];
}

export function useCommentsHosting(
  api: Pick<ApiClient, "listThreads" | "mentionable">,
  serverId: string | null,
  panelOpen: boolean,
  activeThread: string | null,
  text: string,
): CommentsHosting {
  const threads = useServerQuery(serverId === null ? null : `threads:${serverId}`, async () => (await api.listThreads(serverId!)).items, {
    pollMs: panelOpen ? threadsOpenPollMs : threadsClosedPollMs,
  });
  const people = useServerQuery(serverId === null ? null : `people:${serverId}`, () => api.mentionable(serverId!));
  const loaded = threads.data;
  // A commit of a long note looks again only at the threads its change could move, and unchanged
  // marks keep their identity so the editor's layer is not rebuilt.
  const tracker = useRef<CommentMarksTracker | null>(null);
  tracker.current ??= commentMarksTracker();
  const marks = useMemo(() => (loaded ? tracker.current!.marks(loaded, text, activeThread) : noMarks), [loaded, text, activeThread]);
  return { threads, people, marks };
}
