// The style gallery: every family of the component stylesheet in its states, from the real
// primitives and, where a view has not landed yet, plain markup with its classes. Query
// parameters: appearance (light|dark), theme (an editor theme id), chrome (1), platform, signin
// (the sign-in screen's state: signedOut, error, awaiting, opened),
// motion (full|reduce), section (one section only, gallery-sections.ts), overlay (one of
// gallery-sections.ts's overlays, open at load).
import { useState } from "react";
import { createRoot } from "react-dom/client";
import "virtual:design-tokens.css";
import "../../src/theme/fonts.css";
import "../../src/theme/styles/index.css";
import { PreferenceStore } from "../../src/theme/preference-store";
import { designTokens } from "../../src/theme/tokens";
import { Avatar, Icon, Kbd, MenuPopup, PeopleStack, compactLayoutQuery, watchCompactLayout } from "../../src/ui";
import type { MenuEntry } from "../../src/ui";
import { Splitter } from "../../src/app/app-shell.tsx";
import { WindowCaption } from "../../src/app/window-caption.tsx";
import { createStateHolder, type AuthState } from "../../src/auth/auth-state.ts";
import type { AuthService } from "../../src/auth/auth-service.ts";
import { browserAppInfo } from "../../src/shell/app-info.ts";
import { SignInScreen } from "../../src/views/window/sign-in-screen.tsx";
import { EditorStates, GalleryOverlayView, Overlays, PanelPieces, SettingsPieces, Sharing } from "./styles-families.tsx";
import type { GalleryOverlay, GallerySection } from "./gallery-sections.ts";

const query = new URLSearchParams(location.search);
const root = document.documentElement;
const appearance = (query.get("appearance") ?? "light") as "light" | "dark";
const theme = query.get("theme");
const store = new PreferenceStore();
store.set({
  appearance,
  themeChrome: query.get("chrome") === "1",
  ...(theme ? (designTokens.editorThemes[theme as "chalk"]?.appearance === "dark" ? { darkTheme: theme } : { lightTheme: theme }) : {}),
});
root.setAttribute("data-platform", query.get("platform") ?? "linux");
const motion = query.get("motion");
if (motion) root.setAttribute("data-motion", motion);
watchCompactLayout(root, compactLayoutQuery, false);

const people = [
  { name: "Ada Lovelace", id: "ada" },
  { name: "Grace Hopper", id: "grace", live: true },
  { name: "Helper", id: "agent-1", kind: "agent" },
  { name: "Linus", id: "linus" },
];

/** The UI type styles, smallest first. */
const uiTypeStyles = ["caption", "footnote", "body", "body-strong", "callout", "headline", "title3", "title2", "title1"];

/** Seventeen entries and two separators: the size of the editor's Format menu. */
const formatEntries: MenuEntry[] = [
  ...["Bold", "Italic", "Strikethrough", "Inline code", "Link", "Highlight"].map((label) => ({ label, shortcut: ["Ctrl", "B"] })),
  { kind: "separator" },
  ...["Heading 1", "Heading 2", "Heading 3", "Quote", "Code block", "Bulleted list"].map((label) => ({ label })),
  { kind: "separator" },
  ...["Numbered list", "Task list", "Table", "Divider"].map((label) => ({ label })),
  { label: "Clear formatting", description: "Removes marks from the selection" },
] as MenuEntry[];

function Sidebar() {
  return (
    <aside className="sb" id="pane-sidebar">
      <div className="sb-top">
        <span className="lights" aria-hidden="true"><span /><span /><span /></span>
        <span className="sb-brand">Orvu</span>
        <button className="icon-btn hide" aria-label="Hide sidebar"><Icon name="sidebar" /></button>
      </div>
      <nav className="sb-scroll">
        <button className="row" aria-current="page" id="row-current"><Icon name="note" /><span className="lb">All notes</span><span className="count">12</span></button>
        <button className="row" id="row-plain"><Icon name="pin" /><span className="lb">Pinned</span><span className="count">3</span></button>
        <div className="sb-sec">Tags<button className="icon-btn" aria-label="New tag"><Icon name="plus" size="sm" /></button></div>
        <button className="row" aria-expanded="false"><Icon name="chevronDown" className="tw" /><Icon name="tag" /><span className="lb">garden</span><span className="badge">2</span></button>
        <button className="row"><span className="tw-space" /><Icon name="tag" /><span className="lb">work</span></button>
      </nav>
      <div className="sb-foot">
        <Icon name="check" size="sm" className="ok" /> <span>Synced</span>
        <Icon name="info" size="sm" className="warn" />
        <button className="icon-btn" aria-label="Settings"><Icon name="gear" size="sm" /></button>
      </div>
    </aside>
  );
}

function List() {
  const cell = (id: string, title: string, selected = false, extra?: string) => (
    <li className="cell" id={id} aria-selected={selected ? "true" : undefined} key={id} tabIndex={-1}>
      <div className="cell-title">{extra === "pin" ? <Icon name="pin" size="xs" className="pin" /> : null}{title ? <span>{title}</span> : <span className="untitled">Untitled</span>}</div>
      <div className="x">A short excerpt of the <mark>garden</mark> note that wraps onto a second line when it is long enough to do so.</div>
      <div className="ft"><span>Today</span><span className="unsynced"><Icon name="sync" size="xs" label="Not synced yet" /></span><PeopleStack people={people.slice(0, 2)} size="sm" /></div>
    </li>
  );
  return (
    <section className="list" id="pane-list">
      <div className="tb"><div><h2 className="title">All notes</h2><span className="count">12 notes</span></div><span className="sp" /><button className="icon-btn" aria-label="New note"><Icon name="plus" /></button></div>
      <label className="field search"><Icon name="search" size="sm" /><input placeholder="Search" /><Kbd keys={["Ctrl", "F"]} /></label>
      <div className="filters"><button className="chip on">Pinned<Icon name="close" size="xs" /></button><button className="chip">Shared</button></div>
      <div className="rescount">3 results</div>
      <ul className="cells" tabIndex={0} id="cells">
        {cell("cell-1", "Groceries", false, "pin")}
        {cell("cell-2", "", true, "pin")}
        {cell("cell-3", "Garden plan")}
        {cell("cell-4", "")}
      </ul>
    </section>
  );
}

function Editor() {
  return (
    <section className="ed" id="pane-editor">
      <div className="tb">
        <div className="crumbs"><span>All notes</span><button>garden</button></div>
        <span className="sp" />
        <button className="presence" aria-label="People here"><PeopleStack people={people} /></button>
        <div className="pill"><button className="icon-btn on" aria-label="Comments"><Icon name="comment" /></button><button className="icon-btn" aria-label="History"><Icon name="history" /></button></div>
        <button className="btn primary share-btn"><Icon name="share" size="sm" /><span className="lb">Share</span></button>
        <WindowCaption titleBar={root.getAttribute("data-platform") === "windows" ? "custom" : "native"} />
      </div>
      <div className="banner">A banner</div>
      <div className="findbar"><input defaultValue="garden" aria-label="Find" /><span className="pos">1 of 3</span><span className="sp" /></div>
      <div className="ed-body with-find">
        <div className="ed-main">
          <div className="editor-surface" id="surface">
            <div className="cm-editor"><div className="cm-scroller"><div className="cm-content">
              <div className="cm-line cm-md-h1" id="h1">Heading one</div>
              <div className="cm-line cm-md-h2" id="h2">Heading two</div>
              <div className="cm-line cm-md-h3" id="h3">Heading three</div>
              <div className="cm-line cm-md-h4" id="h4">Heading four</div>
              <div className="cm-line">Text with <span className="cm-comment-anchor" id="anchor">a comment spanning<br />two lines</span>.</div>
            </div></div></div>
          </div>
          <div className="fmtbar pill"><div className="fmtbar-scroll" id="fmt-scroll"><div className="fmtbar-group"><button className="icon-btn" aria-pressed="true" aria-label="Bold"><Icon name="bold" /></button><button className="icon-btn" aria-label="Italic"><Icon name="italic" /></button></div><span className="fmtbar-sep" /><div className="fmtbar-group">{Array.from({ length: 14 }, (_, i) => <button key={i} className="icon-btn" aria-label={`Tool ${i}`}><Icon name="listBullet" /></button>)}</div></div></div>
        </div>
        <aside className="rail">
          <div className="rail-head"><h2 className="title">Comments</h2><span className="sp" /><div className="seg" role="radiogroup"><button role="radio" aria-checked="true">Open</button><button role="radio" aria-checked="false">Resolved</button></div></div>
          <div className="rail-list">
            <article className="thread on" id="thread-on"><div className="acts">2 replies</div><div className="q">quoted text</div><div className="msg"><Avatar person={people[0]} size="sm" /><div><div className="who">Ada <time>now</time></div><div className="body">Hello <span className="at">@Grace</span></div></div></div></article>
            <div className="reply"><textarea className="mention-input" aria-label="Reply" /><button className="send" aria-label="Send"><Icon name="send" size="sm" /></button></div>
          </div>
        </aside>
      </div>
      <div className="status"><span className="meta here">2 here</span><span>Saved</span><span className="notice"><Icon name="info" />Edited by Helper<button className="btn">Undo</button></span></div>
    </section>
  );
}

function App() {
  const [widths, setWidths] = useState({ sidebar: 220, list: 300 });
  return (
    <div className="app" id="app" data-pane={document.documentElement.getAttribute("data-layout") === "compact" ? (query.get("pane") ?? "list") : undefined} style={{ "--sb-w": query.get("sbw") ?? undefined, "--ls-w": query.get("lsw") ?? undefined } as React.CSSProperties}>
      <Sidebar />
      <Splitter label="Resize sidebar" value={widths.sidebar} min={180} max={360} controls="pane-sidebar" onChange={(sidebar) => setWidths((w) => ({ ...w, sidebar }))} />
      <List />
      <Splitter label="Resize note list" value={widths.list} min={240} max={480} controls="pane-list" onChange={(list) => setWidths((w) => ({ ...w, list }))} />
      <Editor />
    </div>
  );
}

function Controls() {
  return (
    <div className="gallery-controls" id="controls">
      <p>
        <button className="btn primary" id="btn-primary">Primary</button>
        <button className="btn secondary" id="btn-secondary">Secondary</button>
        <button className="btn quiet" id="btn-quiet">Quiet</button>
        <button className="btn danger" id="btn-danger">Danger</button>
        <button className="btn danger-fill">Delete</button>
        <button className="btn primary" aria-disabled="true" id="btn-aria-disabled">Gated primary</button>
        <button className="btn primary lg">Large</button> <button className="btn primary xl">Extra large</button>
        <button className="btn secondary round">Round</button> <button className="btn secondary sm">Small</button>
      </p>
      <p>
        <button className="icon-btn" id="icon-btn" aria-label="Icon"><Icon name="search" /></button>
        <button className="icon-btn on" aria-label="On"><Icon name="pin" /></button>
        <Icon name="check" size="xs" /> <Icon name="check" size="sm" /> <Icon name="check" /> <Icon name="check" size="lg" />
        <Kbd keys={["Ctrl", "K"]} /> <span className="count">42</span>
        <button className="chip" id="chip">Chip</button> <button className="chip on" id="chip-on">On</button>
        <span className="chip outline">Outline</span> <span className="chip denied">Denied</span> <span className="badge2">Beta</span>
      </p>
      <p>
        <label className="field" id="field"><input id="field-input" placeholder="Placeholder" /></label>
        <label className="field lg"><input placeholder="Large field" /></label>
        <span className="label">Label</span> <span className="note">A note.</span> <button className="link">A link</button>
      </p>
      <p>
        <button className="switch" role="switch" aria-checked="true" id="switch-on" aria-label="On" />
        <button className="switch" role="switch" aria-checked="false" aria-label="Off" />
        <span className="seg" role="radiogroup" id="seg"><button role="radio" aria-checked="true" id="seg-on">Light</button><button role="radio" aria-checked="false">Dark</button></span>
        <PeopleStack people={people} /> <Avatar person={people[0]} size="lg" /> <Avatar person={people[2]} /> <Avatar person={people[1]} size="sm" />
      </p>
      <p>
        <span className="gated" id="gated"><button className="btn primary" aria-disabled="true" id="gated-btn">Publish</button><span className="tip" role="tooltip" id="gated-tip">Sign in to publish</span></span>
      </p>
      <p className="type-scale">
        {uiTypeStyles.map((name) => <span key={name} id={`type-${name}`} style={{ font: `var(--type-ui-${name})`, marginRight: 12 }}>{name}</span>)}
      </p>
      <div className="err">Something failed.</div>
      <div className="empty"><Icon name="note" /><p>No notes yet.</p></div>
    </div>
  );
}

function Panels() {
  return (
    <div className="gallery-panels" style={{ display: "flex", flexWrap: "wrap", gap: 16 }}>
      <PanelPieces />
      <aside className="hist">
        <div className="hist-day">Today</div>
        <button className="ver sel" id="ver-sel"><span className="ic"><Icon name="history" size="sm" /></span><span className="tx"><span className="tl">Named version <time>10:02</time></span><span className="dt">by Ada</span></span></button>
        <button className="ver"><span className="ic" /><span className="tx"><span className="tl">Autosave</span></span></button>
        <div className="hist-banner" id="hist-banner"><span className="txt">Viewing a version from today</span><button className="btn primary">Restore</button></div>
      </aside>
      <div className="swin as-window" id="swin" data-view="pane" style={{ height: 420 }}>
        <aside className="sb"><div className="sb-top"><h2 className="sheet-title">Settings</h2></div><nav className="sb-scroll"><button className="row" aria-current="page">Appearance</button><button className="row">Shortcuts</button></nav></aside>
        <section className="pane" id="pane">
          <header><h2>Appearance</h2></header>
          <div className="pane-body">
            <div className="group"><div className="gr"><div className="lbl"><span>Theme chrome</span><small>Colours the sidebar</small></div><button className="switch" role="switch" aria-checked="true" aria-label="Theme chrome" /></div></div>
            <div className="themes"><button className="tcard" role="radio" aria-checked="true" id="tcard-on"><div className="pv"><div className="t">Title</div>Text <span className="tag">#tag</span></div><div className="nm">Chalk<span className="aaa">AAA</span></div></button><button className="tcard" role="radio" aria-checked="false"><div className="pv" /><div className="nm">Peat</div></button></div>
            <table className="sc-table"><tbody><tr className="recording" id="sc-recording"><td className="cmd">Bold</td><td className="sc-keys"><Kbd keys={["Ctrl", "B"]} /></td><td className="acts"><button className="btn quiet" aria-pressed="true">Recording…</button></td></tr><tr><td className="cmd">Italic</td><td className="sc-none">None</td><td className="acts" /></tr></tbody></table>
          </div>
        </section>
      </div>
    </div>
  );
}

/** A sign-in service that stays in one state: `signin` = signedOut (default), error, awaiting or opened. */
function galleryAuth(): AuthService {
  const url = "http://127.0.0.1:3000/api/auth/oauth2/authorize?client_id=orvu-native&state=gallery";
  const states: Record<string, AuthState> = {
    signedOut: { status: "signedOut" },
    error: { status: "signedOut", error: "Your session ended. Sign in again." },
    awaiting: { status: "awaitingBrowser", url, opened: false },
    opened: { status: "awaitingBrowser", url, opened: true },
  };
  const holder = createStateHolder<AuthState>(states[query.get("signin") ?? "signedOut"] ?? states.signedOut!);
  const none = async () => undefined;
  return {
    kind: "native",
    getState: holder.get,
    subscribe: holder.subscribe,
    init: none,
    signIn: none,
    cancel: () => undefined,
    handleCallback: none,
    signOut: none,
    getToken: async () => null,
    invalidate: () => undefined,
    resync: none,
  };
}
const signInAuth = galleryAuth();

function SignIn() {
  return (
    <div id="onb" style={{ height: 560 }}>
      <SignInScreen auth={signInAuth} info={{ ...browserAppInfo, productName: "Orvu" }} copyText={() => true} />
    </div>
  );
}

declare global {
  interface Window {
    gallery: {
      store: PreferenceStore;
      openMenu(entries?: "format" | "short"): void;
      closeMenu(): void;
      /** Opens an overlay (true: the plain dialog) or closes it (false). */
      overlay(on: boolean | GalleryOverlay): void;
      ready: boolean;
    };
  }
}

function Gallery() {
  const [menu, setMenu] = useState<"format" | "short" | null>(null);
  const [overlay, setOverlay] = useState<GalleryOverlay | null>((query.get("overlay") as GalleryOverlay | null) ?? null);
  window.gallery = {
    store,
    openMenu: (e = "format") => setMenu(e),
    closeMenu: () => setMenu(null),
    overlay: (on) => setOverlay(on === true ? "dialog" : on || null),
    ready: true,
  };
  const section = query.get("section");
  const show = (name: GallerySection) => !section || section === name;
  return (
    <div style={{ height: "100%", overflow: "auto" }} id="gallery">
      {show("app") ? <div style={{ height: query.get("section") === "app" ? "100%" : 640 }}><App /></div> : null}
      {show("controls") ? <Controls /> : null}
      {show("editor") ? <EditorStates /> : null}
      {show("panels") ? <Panels /> : null}
      {show("sharing") ? <Sharing /> : null}
      {show("overlays") ? <Overlays /> : null}
      {show("settings") ? <SettingsPieces /> : null}
      {show("signin") ? <SignIn /> : null}
      <button className="btn secondary" id="menu-anchor" style={{ position: "fixed", left: 8, top: 8, visibility: "hidden" }}>Format</button>
      {menu ? (
        <MenuPopup id="gallery-menu" anchor={document.getElementById("menu-anchor")!} align="start" label="Format" entries={menu === "format" ? formatEntries : formatEntries.slice(0, 4)} onClose={() => setMenu(null)} />
      ) : null}
      {overlay ? <GalleryOverlayView kind={overlay} onClose={() => setOverlay(null)} /> : null}
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Gallery />);
