// The view that shows one note in the editor and hands its text to the note store.
import { useEffect, useImperativeHandle, useLayoutEffect, useRef, type Ref } from "react";
import type { MarkdownCommand } from "../../editor/index.ts";
import { KeptStates, MountedEditor, type CommentAnchor, type SurfaceProps } from "./mounted-editor.ts";

export interface EditorSurfaceHandle {
  focus(): void;
  selectedText(): string;
  commentTarget(): { quote: string; anchor: CommentAnchor } | null;
  reveal(from: number, to: number): void;
  resolveAnchor(anchor: CommentAnchor): { from: number; to: number } | null;
  run(command: MarkdownCommand): boolean;
  insertNoteLink(): void;
  insertMention(): void;
  findNext(): void;
  findPrevious(): void;
}

export interface EditorSurfaceProps extends SurfaceProps {
  handle?: Ref<EditorSurfaceHandle | null>;
}

/** Whether a modal dialog is open over the page that holds `element`. */
function modalOpen(element: HTMLElement | null): boolean {
  return element?.ownerDocument.querySelector('[aria-modal="true"]') != null;
}

/** Whether the focus is on something other than the page itself and the editor in `host`. */
function focusHeldElsewhere(host: HTMLElement | null): boolean {
  const active = host?.ownerDocument.activeElement;
  if (!host || !active || active === host.ownerDocument.body) return false;
  return !host.contains(active);
}

export function EditorSurface(props: EditorSurfaceProps) {
  const host = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const mounted = useRef<MountedEditor | null>(null);
  const kept = useRef(new KeptStates());
  const findMemory = useRef<{ query: string | null; noteKey: string | null }>({ query: null, noteKey: null });
  const { noteKey, readOnly = false, live } = props;
  const session = live?.session ?? null;

  // In a layout effect: a remote text that reaches the store after the render that read
  // `body` finds the editor subscribed already.
  useLayoutEffect(() => {
    const editor = new MountedEditor(host.current!, () => latest.current, kept.current);
    mounted.current = editor;
    return () => {
      mounted.current = null;
      editor.destroy();
    };
    // The editor is rebuilt only for another note, read-only state or live session.
  }, [noteKey, readOnly, session]);

  const { commentMarks, mentionMembers, keyBindings, hideMarkdown = true, typewriter = false, focusRequest = 0, find = null } = props;

  useEffect(() => {
    mounted.current?.setCommentMarks(commentMarks ?? []);
  }, [commentMarks, noteKey, readOnly, session]);

  useEffect(() => {
    mounted.current?.setMembers(mentionMembers ?? []);
  }, [mentionMembers, noteKey, readOnly, session]);

  useEffect(() => {
    if (keyBindings) mounted.current?.setKeyBindings(keyBindings);
  }, [keyBindings]);

  useEffect(() => {
    mounted.current?.setPreferences(hideMarkdown, typewriter);
  }, [hideMarkdown, typewriter]);

  // The appearance comes as a function: each render may carry a new one (a cheap check).
  useEffect(() => {
    mounted.current?.refreshAppearance();
  });

  const focusAnswered = useRef(0);
  useEffect(() => {
    if (focusRequest <= 0) return;
    const asked = focusRequest !== focusAnswered.current;
    focusAnswered.current = focusRequest;
    // Another note shown is no request: it takes the focus on from the editor it replaces, but
    // leaves it where the user put it (the list being arrowed through, a modal dialog or the
    // palette open while sync takes the open note away).
    if (!asked && (modalOpen(host.current) || focusHeldElsewhere(host.current))) return;
    mounted.current?.requestFocus();
  }, [focusRequest, noteKey]);

  useEffect(() => {
    const editor = mounted.current;
    if (!editor) return;
    const memory = findMemory.current;
    if (find === null) {
      memory.query = null;
      editor.setFind(null, false);
      return;
    }
    const jump = find !== "" && (find !== memory.query || memory.noteKey !== noteKey);
    if (jump) {
      memory.query = find;
      memory.noteKey = noteKey;
    }
    editor.setFind(find, jump);
  }, [find, noteKey, readOnly, session]);

  useImperativeHandle(
    props.handle,
    (): EditorSurfaceHandle => ({
      focus: () => mounted.current?.view.focus(),
      selectedText: () => mounted.current?.selectedText() ?? "",
      commentTarget: () => mounted.current?.commentTarget() ?? null,
      reveal: (from, to) => mounted.current?.reveal(from, to),
      resolveAnchor: (anchor) => mounted.current?.resolveAnchor(anchor) ?? null,
      run: (command) => mounted.current?.run(command) ?? false,
      insertNoteLink: () => void mounted.current?.insertNoteLink(),
      insertMention: () => void mounted.current?.insertMention(),
      findNext: () => mounted.current?.findNext(),
      findPrevious: () => mounted.current?.findPrevious(),
    }),
    [],
  );

  return <div className="editor-surface" ref={host} />;
}
