// Opening links, tags and note links by a tap on a touch screen or by Ctrl/Cmd-click, and the
// cleaned paste. A plain click only places the caret, so links stay editable text.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { wikiLinkParts } from "@orvunotes/editor/model";
import { editorHost } from "./editor-host";
import { pasteCommand } from "./paste";
import { runMarkdownCommand } from "./run-command";

export interface LinkHit {
  open: () => void;
  from: number;
  to: number;
}

const hitNodes = new Set(["Link", "Autolink", "URL", "Hashtag", "WikiLink"]);

function treeAt(view: EditorView, pos: number) {
  return ensureSyntaxTree(view.state, pos, 50) ?? syntaxTree(view.state);
}

function elementRange(view: EditorView, element: Element): { from: number; to: number } | null {
  try {
    const from = view.posAtDOM(element, 0);
    return { from, to: Math.min(view.state.doc.length, from + (element.textContent?.length ?? 0)) };
  } catch {
    return null;
  }
}

function enclosing(view: EditorView, pos: number, names: ReadonlySet<string>) {
  for (let node: ReturnType<ReturnType<typeof treeAt>["resolveInner"]> | null = treeAt(view, pos).resolveInner(pos, 1); node; node = node.parent) {
    if (names.has(node.name)) return node;
  }
  return null;
}

/** What a press on `target` would open, or null. */
export function linkHitAt(view: EditorView, target: EventTarget | null): LinkHit | null {
  if (!(target instanceof Element) || !view.contentDOM.contains(target)) return null;
  const host = view.state.facet(editorHost);
  const withRange = (element: Element, open: () => void): LinkHit | null => {
    const own = elementRange(view, element);
    if (!own) return null;
    const node = enclosing(view, own.from, hitNodes);
    return node ? { open, from: node.from, to: node.to } : { open, ...own };
  };
  const href = target.closest("[data-href]");
  const url = href?.getAttribute("data-href");
  if (href && url) return host.onOpenLink ? withRange(href, () => host.onOpenLink?.(url)) : null;
  const tagged = target.closest("[data-tag]");
  if (tagged) {
    const tag = (tagged.getAttribute("data-tag") ?? "").replace(/^#+|#+$/g, "");
    return host.onOpenTag && tag ? withRange(tagged, () => host.onOpenTag?.(tag)) : null;
  }
  const wiki = target.closest(".cm-md-wikilink");
  if (wiki && host.onOpenWikiLink) {
    const own = elementRange(view, wiki);
    const node = own && enclosing(view, own.from, new Set(["WikiLink"]));
    if (!node) return null;
    const parts = wikiLinkParts(node, view.state.doc);
    return { open: () => host.onOpenWikiLink?.(parts), from: node.from, to: node.to };
  }
  return null;
}

interface TapState {
  pointer: { id: number; x: number; y: number; time: number; hit: LinkHit } | null;
  armed: { hit: LinkHit; time: number } | null;
}

const taps = new WeakMap<EditorView, TapState>();

function tapState(view: EditorView): TapState {
  let state = taps.get(view);
  if (!state) taps.set(view, (state = { pointer: null, armed: null }));
  return state;
}

const tapMove = 10;
const tapTime = 500;
const armedTime = 1000;

// The armed hit opens on the touch end or compatibility mouse down that follows the pointer up,
// so the editor's own handling of that event (placing the caret, the keyboard) is cancelled.
function openArmed(view: EditorView, event: Event): boolean {
  const tap = tapState(view);
  const armed = tap.armed;
  if (!armed) return false;
  tap.armed = null;
  if (event.timeStamp - armed.time > armedTime) return false;
  event.preventDefault();
  armed.hit.open();
  return true;
}

export const linkTapHandlers: Extension = EditorView.domEventHandlers({
  pointerdown(event, view) {
    const tap = tapState(view);
    tap.pointer = null;
    if (event.pointerType !== "touch" && event.pointerType !== "pen") return false;
    if (!event.isPrimary || !view.state.facet(editorHost).openOnTap) return false;
    const hit = linkHitAt(view, event.target);
    if (hit) tap.pointer = { id: event.pointerId, x: event.clientX, y: event.clientY, time: event.timeStamp, hit };
    tap.armed = null;
    return false;
  },
  pointercancel(_event, view) {
    tapState(view).pointer = null;
    return false;
  },
  pointerup(event, view) {
    const tap = tapState(view);
    const pointer = tap.pointer;
    if (!pointer || pointer.id !== event.pointerId) return false;
    tap.pointer = null;
    const moved = Math.hypot(event.clientX - pointer.x, event.clientY - pointer.y);
    if (event.timeStamp - pointer.time > tapTime || moved > tapMove) return false;
    const { hit } = pointer;
    const caretTouches = view.state.selection.ranges.some((r) => r.from <= hit.to && r.to >= hit.from);
    if (view.hasFocus && caretTouches) return false;
    tap.armed = { hit, time: event.timeStamp };
    return false;
  },
  touchend(event, view) {
    return openArmed(view, event);
  },
  mousedown(event, view) {
    if (openArmed(view, event)) return true;
    if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return false;
    const hit = linkHitAt(view, event.target);
    if (!hit) return false;
    event.preventDefault();
    hit.open();
    return true;
  },
  paste(event, view) {
    const text = event.clipboardData?.getData("text/plain");
    if (!text || view.state.readOnly) return false;
    event.preventDefault();
    runMarkdownCommand(view, pasteCommand(text));
    return true;
  },
});
