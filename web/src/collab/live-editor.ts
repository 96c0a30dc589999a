// The editor extensions of a live note: the shared-text binding with one undo manager, the
// caret plugin, the undo keys, and undo steps that follow the editor's isolated commands.
import { history, isolateHistory, undo, undoDepth } from "@codemirror/commands";
import { EditorState, Prec, Transaction, type Extension } from "@codemirror/state";
import { EditorView, keymap, type Command, type KeyBinding } from "@codemirror/view";
import { yCollab, ySyncFacet } from "y-codemirror.next";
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
  const undoKeys = liveUndoKeys(ytext, undoManager);
  return [
    yCollab(ytext, awareness, { undoManager }),
    presenceCaretPlugin(awareness),
    earlierSteps,
    undoKeys.extension,
    Prec.high(keymap.of(undoKeys.keys)),
    isolateHistoryBridge(undoManager),
  ];
}

// The note's own undo steps from before it turned live. A note turns live once its shared text
// has loaded, which for a long note can be after the user's first commands: the live editor
// starts with the history of the editor it replaces (when their texts agree), records nothing
// more in it and maps it through every later change. Undo takes the shared text's steps first,
// then these. An earlier step taken back is written into the shared text under an undo manager
// of its own, so bringing it back restores the very characters it removed, and the shared
// text's later steps land among them where they were.
const earlierSteps: Extension = [
  history(),
  EditorState.transactionExtender.of((tr) => (tr.isUserEvent("undo") || tr.isUserEvent("redo") ? null : { annotations: Transaction.addToHistory.of(false) })),
];

function liveUndoKeys(ytext: Y.Text, undoManager: Y.UndoManager): { keys: KeyBinding[]; extension: Extension } {
  const earlier = new Y.UndoManager(ytext, { trackedOrigins: new Set() });
  const takeBackEarlier = (view: EditorView): void => {
    const origin = view.state.facet(ySyncFacet);
    const tracked = undoManager.trackedOrigins.delete(origin);
    earlier.trackedOrigins.add(origin);
    try {
      undo(view);
    } finally {
      earlier.trackedOrigins.delete(origin);
      if (tracked) undoManager.trackedOrigins.add(origin);
      earlier.stopCapturing();
    }
  };
  const liveUndo: Command = (view) => {
    if (undoManager.undoStack.length > 0) undoManager.undo();
    else if (earlier.redoStack.length > 0) earlier.redo();
    else if (undoDepth(view.state) > 0) takeBackEarlier(view);
    return true;
  };
  const liveRedo: Command = (view) => {
    if (earlier.undoStack.length > 0) earlier.undo();
    else undoManager.redo();
    return true;
  };
  // An edit of the user's own ends what redo could bring back of the earlier steps.
  const editEnds = EditorView.updateListener.of((update) => {
    if (update.transactions.some((tr) => tr.docChanged && (tr.isUserEvent("input") || tr.isUserEvent("delete") || tr.isUserEvent("move")))) earlier.clear(true, false);
  });
  const keys: KeyBinding[] = [
    { key: "Mod-z", run: liveUndo, preventDefault: true },
    { key: "Mod-y", mac: "Mod-Shift-z", run: liveRedo, preventDefault: true },
    { key: "Mod-Shift-z", run: liveRedo, preventDefault: true },
  ];
  return { keys, extension: editEnds };
}
