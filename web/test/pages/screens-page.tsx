// The screens' dialogs and gated controls on a page of their own: the insert-image dialog over
// an editor with an open find bar that also closes on Escape, and a gated button.
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { insertImageCommand } from "../../src/editor/insert-image";
import { GatedButton } from "../../src/ui/gated";
import { useEscape } from "../../src/ui/use-escape";
import { InsertImageDialog } from "../../src/views/insert-image";
import { BacklinksPanel } from "../../src/views/links";
import { buildTagTree, noteSummaries, type Library } from "../../src/views/library";
import { TagTree } from "../../src/views/sidebar";
import { localNote } from "../../src/store/test-fixtures";

interface BacklinkSetup {
  serverId: string;
  total: number;
  offline: boolean;
}

declare global {
  interface Window {
    screens: {
      openImage(initial: string): void;
      doc(): string;
      findOpen: boolean;
      dialogOpen: boolean;
      gatedRuns: number;
      gated(reason: string | null, busy: boolean): void;
      backlinks(setup: BacklinkSetup | null): void;
      tags(bodies: string[] | null): void;
      tagOpens: string[];
      backlinkRequests: (string | null)[];
      failNextPage: boolean;
      opened: string[];
    };
  }
}

const editorHost = document.createElement("div");
document.body.prepend(editorHost);
const view = new EditorView({ parent: editorHost, state: EditorState.create({ doc: "" }) });

function FindBar() {
  useEscape(() => {
    window.screens.findOpen = false;
    render();
  }, window.screens.findOpen);
  return window.screens.findOpen ? <div className="find">find</div> : null;
}

let imageInitial: string | null = null;
let gated: { reason: string | null; busy: boolean } | null = null;
let backlinks: BacklinkSetup | null = null;
let tagBodies: string[] | null = null;
let expandedTags: string[] = [];
let tagLibrary: Library = { kind: "notes" };

// A server of `total` backlinks, pages keyed by the offset as cursor.
async function loadBacklinks(serverId: string, cursor: string | null, limit: number) {
  window.screens.backlinkRequests.push(cursor);
  if (cursor !== null && window.screens.failNextPage) {
    window.screens.failNextPage = false;
    throw new Error("503");
  }
  const total = backlinks?.total ?? 0;
  const start = cursor === null ? 0 : Number(cursor);
  const end = Math.min(total, start + limit);
  const items = Array.from({ length: end - start }, (_, i) => ({
    noteId: `${serverId}-${start + i}`,
    title: start + i === 0 ? "" : `Linking ${start + i}`,
    updatedAt: new Date(Date.now() - 3_600_000).toISOString(),
  }));
  return { items, nextCursor: end < total ? String(end) : null };
}

function Page() {
  const [, force] = useState(0);
  void force;
  return (
    <>
      <FindBar />
      {gated && (
        <GatedButton unavailable={gated.reason} busy={gated.busy} onClick={() => window.screens.gatedRuns++}>
          History
        </GatedButton>
      )}
      {tagBodies && (
        <TagTree
          nodes={buildTagTree(
            tagBodies.map((body, i) => localNote({ key: `t${i}`, body })),
            "name",
            (note) => noteSummaries.summary(note),
          )}
          library={tagLibrary}
          expandedTags={expandedTags}
          onToggle={(path) => {
            expandedTags = expandedTags.includes(path) ? expandedTags.filter((p) => p !== path) : [...expandedTags, path];
            render();
          }}
          onOpen={(path) => {
            window.screens.tagOpens.push(path);
            tagLibrary = { kind: "tag", tag: path };
            render();
          }}
        />
      )}
      {backlinks && (
        <BacklinksPanel
          serverId={backlinks.serverId}
          offline={backlinks.offline}
          load={loadBacklinks}
          onOpen={(item) => window.screens.opened.push(item.noteId)}
        />
      )}
      {imageInitial !== null && (
        <InsertImageDialog
          initialDescription={imageInitial}
          onInsert={(image) => {
            imageInitial = null;
            window.screens.dialogOpen = false;
            render();
            insertImageCommand(image)(view);
            view.focus();
          }}
          onCancel={() => {
            imageInitial = null;
            window.screens.dialogOpen = false;
            render();
            view.focus();
          }}
        />
      )}
    </>
  );
}

const root = createRoot(document.getElementById("root")!);
function render() {
  flushSync(() => root.render(<Page />));
}

window.screens = {
  openImage(initial) {
    imageInitial = initial;
    window.screens.dialogOpen = true;
    window.screens.findOpen = true;
    render();
  },
  doc: () => view.state.doc.toString(),
  findOpen: false,
  dialogOpen: false,
  gatedRuns: 0,
  backlinks(setup) {
    backlinks = setup;
    render();
  },
  tags(bodies) {
    tagBodies = bodies;
    render();
  },
  tagOpens: [],
  backlinkRequests: [],
  failNextPage: false,
  opened: [],
  gated(reason, busy) {
    gated = { reason, busy };
    render();
  },
};
render();
(window as unknown as { screensReady: boolean }).screensReady = true;
