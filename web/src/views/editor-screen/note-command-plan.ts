// The app commands that reach the open note (from shortcuts, the palette and menus), decided
// without the view: each ends in an effect, or in a notice that says why it cannot run.
import type { Panel } from "../../session/ui-store.ts";
import type { CommentDraft } from "../comments/draft-thread.tsx";
import { canComment, historyReason, ownerOrDefault, readOnlyReason, shareReason, type EditContext, type ScreenNote } from "./screen-rules.ts";

export interface CommandContext extends Omit<EditContext, "note"> {
  readonly note: ScreenNote;
  readonly panel: Panel | null;
  readonly offline: boolean;
  readonly canMention: boolean;
  /** The editor's selected text and comment target, read when the command runs. */
  readonly selectedText: () => string;
  readonly commentTarget: () => CommentDraft | null;
}

export type CommandEffect =
  | { kind: "info"; text: string }
  | { kind: "panel"; panel: Panel | null; naming?: boolean }
  | { kind: "share"; key: string }
  | { kind: "insertImage"; description: string }
  | { kind: "mention" };

export const notCommentableText = "You can view this note, but not comment on it.";
export const commentsUnsyncedText = "Comments work once this note has synced.";
export const selectToCommentText = "Select the text you want to comment on.";
export const shareOfflineText = "Sharing needs a connection. Your note is saved here.";
export const shareUnsyncedText = "Sharing is ready once this note has synced.";

const info = (text: string): CommandEffect => ({ kind: "info", text });

/** The effects of one command on the open note; empty for a command this screen does not know. */
export function planNoteCommand(name: string, context: CommandContext): CommandEffect[] {
  const { note, panel } = context;
  switch (name) {
    case "comments":
      return [{ kind: "panel", panel: panel?.kind === "comments" ? null : { kind: "comments", threadId: null, draft: null } }];
    case "history": {
      if (panel?.kind === "history") return [{ kind: "panel", panel: null }];
      // Opening follows the toolbar's button: what makes it unavailable is said instead.
      const reason = historyReason(note, context.offline);
      if (reason !== null) return [info(`${reason}.`)];
      return [{ kind: "panel", panel: { kind: "history", versionId: null } }];
    }
    case "nameVersion": {
      const reason = historyReason(note, context.offline);
      if (reason !== null) return [info(`${reason}.`)];
      return [{ kind: "panel", panel: { kind: "history", versionId: null }, naming: true }];
    }
    case "share":
      if (note.role !== "owner") return [info(`Only ${ownerOrDefault(note)} can share this note.`)];
      if (context.offline) return [info(shareOfflineText)];
      if (note.serverId === null) return [info(shareUnsyncedText)];
      return [{ kind: "share", key: note.key }];
    case "insertImage": {
      const reason = readOnlyReason(context, "add an image");
      if (reason !== null) return [info(reason)];
      return [{ kind: "insertImage", description: context.selectedText() }];
    }
    case "mention": {
      const reason = readOnlyReason(context, "mention someone");
      if (reason !== null) return [info(reason)];
      if (context.canMention) return [{ kind: "mention" }];
      return [info(note.role === "owner" ? "Share this note to mention someone in it." : "Nobody else can be mentioned in this note.")];
    }
    case "comment": {
      if (!canComment(note)) return [info(notCommentableText)];
      if (note.serverId === null) return [info(commentsUnsyncedText)];
      const draft = context.commentTarget();
      const open: CommandEffect = { kind: "panel", panel: { kind: "comments", threadId: null, draft } };
      return draft ? [open] : [open, info(selectToCommentText)];
    }
    default:
      return [];
  }
}
