// The editor extensions of a live note: the shared-text binding with one undo manager, the
// caret plugin, the binding's undo keys, and undo steps that follow the editor's isolated commands.
import { isolateHistory } from "@codemirror/commands";
import { EditorState, Prec, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { yCollab, yUndoManagerKeymap } from "y-codemirror.next";
import * as Y from "yjs";
import type { LiveBinding } from "./live-session.ts";
import { presenceCaretPlugin } from "./presence-carets.ts";

/**
 * Ends the undo manager's capture around transactions that isolate their history, so an
 * editing command is its own undo step in the shared text as it is in the editor's history.
 */
function isolateHistoryBridge(undoManager: Y.UndoManager): Extension {
  return [
    // Before the binding writes the transaction into the shared text (in the view update).
    EditorState.transactionExtender.of((tr) => {
      const isolate = tr.annotation(isolateHistory);
      if (isolate === "before" || isolate === "full") undoManager.stopCapturing();
      return null;
    }),
    // After it: this listener runs once the binding's plugin has applied the change.
    EditorView.updateListener.of((update) => {
      for (const tr of update.transactions) {
        const isolate = tr.annotation(isolateHistory);
        if (isolate === "after" || isolate === "full") undoManager.stopCapturing();
      }
    }),
  ];
}

export function liveEditorExtensions(binding: LiveBinding): Extension {
  const { ytext, awareness, user } = binding;
  awareness.setLocalStateField("user", {
    name: user.name,
    color: user.color,
    colorLight: user.colorLight,
    kind: user.kind,
    ...(user.id !== undefined ? { id: user.id } : {}),
  });
  const undoManager = new Y.UndoManager(ytext);
  return [
    yCollab(ytext, awareness, { undoManager }),
    presenceCaretPlugin(awareness),
    Prec.high(keymap.of(yUndoManagerKeymap)),
    isolateHistoryBridge(undoManager),
  ];
}
