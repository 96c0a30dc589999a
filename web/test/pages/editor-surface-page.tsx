// An editor surface over the note store on IndexedDB with the formatting toolbar, as the
// editor screen wires them, and a bare assembled editor for the editor's own behaviour.
// `?account=` names the database; the store's exit step runs on the page-exit road.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { EditorView } from "@codemirror/view";
import { createMarkdownEditor, mentionPickerExtension, noteLinkPickerExtension, setMembers, type FormatState, type Member } from "../../src/editor/index.ts";
import { designTokensCss } from "../../src/theme/tokens-css.ts";
import { onPageExit, openExternal } from "../../src/shell/index.ts";
import { NoteStore, openNoteRepository } from "../../src/store/index.ts";
import { EditorSurface, FormatToolbar, type EditorSurfaceHandle, type EditorSurfaceProps } from "../../src/views/editor/index.ts";

interface Opened {
  kind: "link" | "tag" | "wiki";
  value: string;
}

declare global {
  interface Window {
    surface: {
      ready: boolean;
      create(body: string): Promise<string>;
      open(key: string): void;
      set(props: Partial<EditorSurfaceProps>): void;
      body(key: string): string | undefined;
      stored(key: string): Promise<string | undefined>;
      notes(): { key: string; body: string }[];
      handle(): EditorSurfaceHandle | null;
      reloadOnCommit(): void;
      hangOnExit(): void;
      caret(): { head: number; length: number; text: string } | null;
      /** The line at the top of the surface's editor, and how far its top lies above it. */
      topLine(): { line: number; offset: number } | null;
      /** How far the top of a line lies below the top of the surface's editor. */
      lineTop(line: number): number | null;
      opened: Opened[];
      format: FormatState | null;
      finds: { current: number; total: number }[];
    };
    assembly: {
      load(doc: string, cursor: number, options?: { readOnly?: boolean; typewriter?: boolean; openOnTap?: boolean }): void;
      view(): EditorView;
      opened: Opened[];
    };
  }
}

const style = document.createElement("style");
style.textContent = `${designTokensCss()}
  html, body { margin: 0; }
  .editor-surface, #assembly { height: 480px; width: 720px; }
  .editor-surface .cm-editor, #assembly .cm-editor { height: 100%; }
  .fmtbar-scroll { display: flex; overflow-x: auto; width: 300px; }
  .fmtbar-group { display: flex; }
  .icon-btn { width: 36px; height: 36px; flex: none; }
  .i { width: 18px; height: 18px; }`;
document.head.append(style);

const account = new URLSearchParams(location.search).get("account") ?? "surface";
const store = new NoteStore(openNoteRepository("http://127.0.0.1:9/", account));
onPageExit(() => store.exitStep(), { phase: "flush" });

const opened: Opened[] = [];
const finds: { current: number; total: number }[] = [];
let setKey: (key: string | null) => void = () => {};
let setExtra: (props: Partial<EditorSurfaceProps>) => void = () => {};
const handleRef: { current: EditorSurfaceHandle | null } = { current: null };

function App() {
  const notes = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const [key, setKeyState] = useState<string | null>(null);
  const [extra, setExtraState] = useState<Partial<EditorSurfaceProps>>({});
  const [format, setFormat] = useState<FormatState | undefined>(undefined);
  const handle = useRef<EditorSurfaceHandle | null>(null);
  setKey = setKeyState;
  setExtra = (props) => setExtraState((old) => ({ ...old, ...props }));
  handleRef.current = handle.current;
  // Ready once mounted: React renders a new root in a later task, and until then `open` would
  // reach the placeholder setter and do nothing, leaving the page without an editor.
  useEffect(() => {
    window.surface.ready = true;
  }, []);
  const note = key ? notes.notes.find((n) => n.key === key) : undefined;
  if (!note) return <p id="empty">No note</p>;
  const refocus = () => handle.current?.focus();
  return (
    <>
      <EditorSurface
        handle={(h) => {
          handle.current = h;
          handleRef.current = h;
        }}
        noteKey={note.key}
        body={note.body}
        onChange={(k, text) => store.editBody(k, text)}
        subscribeRemote={(listener) => store.onRemoteBody(listener)}
        onFormatState={(s) => {
          window.surface.format = s;
          setFormat(s);
        }}
        onFind={(position) => finds.push(position)}
        onOpenLink={(url) => {
          opened.push({ kind: "link", value: url });
          void openExternal(url);
        }}
        onOpenTag={(tag) => opened.push({ kind: "tag", value: tag })}
        onOpenWikiLink={(link) => opened.push({ kind: "wiki", value: link.note })}
        {...extra}
      />
      <FormatToolbar
        state={format}
        canMention
        onRun={(command) => {
          handle.current?.run(command);
          refocus();
        }}
        onInsertImage={() => {}}
        onPicker={(name) => (name === "noteLink" ? handle.current?.insertNoteLink() : handle.current?.insertMention())}
        onExit={refocus}
      />
    </>
  );
}

let assemblyView: EditorView | null = null;
const assemblyOpened: Opened[] = [];
const members: Member[] = [{ name: "Ann Lee", role: "Editor" }, { name: "Bo Chen" }];

window.assembly = {
  load(doc, cursor, options = {}) {
    assemblyView?.destroy();
    const parent = document.getElementById("assembly")!;
    assemblyView = createMarkdownEditor({
      parent,
      doc,
      readOnly: options.readOnly ?? false,
      preferences: { typewriter: options.typewriter ?? false },
      host: {
        openOnTap: options.openOnTap ?? true,
        onOpenLink: (url) => assemblyOpened.push({ kind: "link", value: url }),
        onOpenTag: (tag) => assemblyOpened.push({ kind: "tag", value: tag }),
        onOpenWikiLink: (link) => assemblyOpened.push({ kind: "wiki", value: link.note }),
      },
      extensions: [noteLinkPickerExtension({ notes: () => [{ title: "Groceries" }, { title: "Garden plan", archived: true }] }), mentionPickerExtension()],
    });
    setMembers(assemblyView, members);
    assemblyView.dispatch({ selection: { anchor: cursor } });
    assemblyView.focus();
  },
  view: () => assemblyView!,
  opened: assemblyOpened,
};

window.surface = {
  ready: false,
  async create(body) {
    const note = store.create(body);
    await store.flush();
    return note.key;
  },
  open: (key) => setKey(key),
  set: (props) => setExtra(props),
  body: (key) => store.get(key)?.body,
  stored: async (key) => (await store.stored(key))?.body,
  notes: () => store.all().map((n) => ({ key: n.key, body: n.body })),
  handle: () => handleRef.current,
  // A close handler that never settles: the shell must close the window anyway.
  hangOnExit: () => void onPageExit(() => new Promise(() => {}), { phase: "flush" }),
  caret: () => {
    const dom = document.querySelector(".editor-surface .cm-editor");
    const view = dom && EditorView.findFromDOM(dom as HTMLElement);
    return view ? { head: view.state.selection.main.head, length: view.state.doc.length, text: view.state.doc.toString() } : null;
  },
  topLine: () => {
    const dom = document.querySelector(".editor-surface .cm-editor");
    const view = dom && EditorView.findFromDOM(dom as HTMLElement);
    if (!view) return null;
    const height = view.scrollDOM.getBoundingClientRect().top - view.documentTop;
    const block = view.lineBlockAtHeight(height);
    return { line: view.state.doc.lineAt(block.from).number, offset: Math.round(height - block.top) };
  },
  lineTop: (line) => {
    const dom = document.querySelector(".editor-surface .cm-editor");
    const view = dom && EditorView.findFromDOM(dom as HTMLElement);
    if (!view) return null;
    const height = view.scrollDOM.getBoundingClientRect().top - view.documentTop;
    return Math.round(view.lineBlockAt(view.state.doc.line(line).from).top - height);
  },
  reloadOnCommit: () =>
    setExtra({
      onChange: (key, text) => {
        store.editBody(key, text);
        location.reload();
      },
    }),
  opened,
  format: null,
  finds,
};

const assemblyHost = document.createElement("div");
assemblyHost.id = "assembly";
document.body.append(assemblyHost);

await store.load();
createRoot(document.getElementById("root")!).render(<App />);
