// The style gallery's later families: editor states, side-panel pieces, the sharing dialog,
// overlays and Settings pieces. Real views where they render from properties alone; where a
// view needs the signed-in services, plain markup with the classes that view renders.
import { RoleMenu } from "../../src/views/share/role-menu.tsx";
import { BacklinksPanel } from "../../src/views/links";
import { InsertImageDialog } from "../../src/views/insert-image";
import { SettingsDialog } from "../../src/settings/settings-dialog.tsx";
import { NudgeSheet } from "../../src/ui/nudge/nudge-sheet.tsx";
import { appLinks } from "../../src/ui/nudge/nudge-rules.ts";
import brandMark from "../../src/ui/brand-mark.svg";
import { Avatar, Icon, Kbd } from "../../src/ui";
import type { GalleryOverlay } from "./gallery-sections.ts";

const ada = { name: "Ada Lovelace", id: "ada" };
const grace = { name: "Grace Hopper", id: "grace" };

// Three linking notes, one page: the panel shows its toggle, a click opens the rows.
const backlinks = async () => ({
  items: [
    { noteId: "n1", title: "Garden plan", updatedAt: new Date(Date.now() - 3_600_000).toISOString() },
    { noteId: "n2", title: "", updatedAt: new Date(Date.now() - 86_400_000).toISOString() },
    { noteId: "n3", title: "Seed order for the spring beds, with a title long enough to be cut", updatedAt: new Date(Date.now() - 5 * 86_400_000).toISOString() },
  ],
  nextCursor: null,
});

function Status({ id, className, children }: { id: string; className?: string; children?: React.ReactNode }) {
  return (
    <div className={["status", className].filter(Boolean).join(" ")} id={id}>
      <span className="meta here"><Icon name="people" />2 here</span>
      <span>Saved</span>
      <span>212 words</span>
      {children}
    </div>
  );
}

/** Editor states: the empty pane, banners (warning, the web nudge), version differences, "Linked from", the status bar typing and with a notice. */
export function EditorStates() {
  return (
    <div className="gallery-editor" style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 16, padding: 16 }}>
      <section className="ed" style={{ height: 300 }}>
        <div className="ed-empty" id="ed-empty">
          <div className="empty"><Icon name="note" /><p>Choose a note, or start a new one.</p><button className="btn primary">New note</button></div>
        </div>
        <Status id="status-plain" />
      </section>
      <section className="ed" style={{ height: 300 }}>
        <div className="banner warn" id="banner-warn"><Icon name="info" size="sm" /><span>This note is read-only for you.</span></div>
        <section className="banner nudge" id="banner-nudge" aria-label="Get the Orvu app">
          <img src={brandMark} alt="" width={18} height={18} />
          <span>Orvu works best in the app. <a href="#nudge">Get it for Mac / Linux / iPhone / Android</a></span>
          <span className="sp" />
          <button type="button" className="icon-btn" aria-label="Dismiss"><Icon name="close" size="sm" /></button>
        </section>
        <div className="cm-editor" style={{ flex: 1 }}><div className="cm-scroller"><div className="cm-content" style={{ padding: "8px 20px" }}>
          <div className="cm-line">Sow <span className="cm-diff-ins" id="diff-ins">beans and</span> peas in <span className="cm-diff-del" id="diff-del">late  </span>March.</div>
          <div className="cm-line">An insertion by <span className="cm-diff-ins c-teal" id="diff-ins-person">Grace</span> in her colour.</div>
        </div></div></div>
        <BacklinksPanel serverId="gallery-note" offline={false} load={backlinks} onOpen={() => undefined} />
        <Status id="status-typing" className="typing" />
        <Status id="status-notice" className="has-notice">
          <span className="notice"><Icon name="agent" />Helper edited this note<button className="btn">Undo</button><button className="btn">Show</button></span>
        </Status>
      </section>
    </div>
  );
}

/** Comments and history pieces beyond the gallery's panels: the empty rail, the mention list, the history footer and naming form. */
export function PanelPieces() {
  return (
    <>
      <aside className="rail" style={{ height: 420 }}>
        <div className="rail-head"><h2 className="title">Comments</h2><span className="sp" /></div>
        <div className="rail-empty" id="rail-empty"><Icon name="comment" /><p>No comments yet. Select text in the note to comment on it.</p></div>
        <div className="rail-list" style={{ justifyContent: "flex-end" }}>
          <div className="reply" id="reply-mention">
            <div className="mention-field">
              <textarea className="mention-input" aria-label="Reply" defaultValue="Thanks @gr" />
              <ul className="mention-list" role="listbox" id="mention-list" aria-label="People to mention">
                <li role="option" aria-selected="true" className="on" id="mention-on"><Avatar person={grace} size="sm" />Grace Hopper</li>
                <li role="option" aria-selected="false"><Avatar person={ada} size="sm" />Ada Lovelace<span className="you">you</span></li>
              </ul>
            </div>
            <button className="send" aria-label="Send"><Icon name="send" size="sm" /></button>
          </div>
          <div className="reply"><textarea className="mention-input" aria-label="Empty reply" /><button className="send" aria-disabled="true" aria-label="Send" id="send-off"><Icon name="send" size="sm" /></button></div>
        </div>
      </aside>
      <aside className="hist" style={{ height: 420 }}>
        <div className="rail-head"><h2 className="title">History</h2><span className="sp" /></div>
        <div className="hist-list">
          <div className="hist-day">Yesterday</div>
          <button className="ver"><span className="ic"><Icon name="clock" size="sm" /></span><span className="tx"><span className="tl">Autosave <time>18:40</time></span><span className="dt">Ada Lovelace</span><span className="badge2"><Icon name="bookmark" size="xs" />Named</span></span></button>
        </div>
        <div className="hist-foot" id="hist-foot">
          <form className="name-version" id="name-version" onSubmit={(e) => e.preventDefault()}>
            <label htmlFor="version-name">Name this version</label>
            <label className="field"><input id="version-name" placeholder="Before mast install" /></label>
            <div className="btn-row"><button type="button" className="btn quiet">Cancel</button><button type="submit" className="btn primary">Save</button></div>
          </form>
        </div>
        <div className="hist-foot">
          <button className="btn primary block">Restore this version</button>
          <p className="note">The current text stays in the history.</p>
          <Kbd keys={["Ctrl", "Z"]} />
        </div>
      </aside>
    </>
  );
}

/** The sharing dialog's body: tokens, roles, people, the link row and the option box. */
function ShareBody() {
  return (
    <>
      <header><h2>Share “Garden plan”</h2><p>Shared with 2 people.</p></header>
      <div className="body">
        <form className="invite" noValidate onSubmit={(e) => e.preventDefault()}>
          <div className="field tokens" id="tokens">
            <span className="tok" id="tok"><Icon name="mail" size="xs" />linus@example.com<button type="button" aria-label="Remove linus@example.com"><Icon name="close" size="xs" /></button></span>
            <span className="tok bad" id="tok-bad"><Icon name="mail" size="xs" />not-an-address<button type="button" aria-label="Remove not-an-address"><Icon name="close" size="xs" /></button></span>
            <input className="tok-input" aria-label="Add people by email" />
          </div>
          <RoleMenu role="editor" label="Role for new people" onChange={() => undefined} large />
          <button type="submit" className="btn primary">Invite</button>
        </form>
        <p className="err" role="alert">“not-an-address” isn’t an email address.</p>
        <h3 className="sub" id="share-sub">People with access</h3>
        <ul className="people" style={{ margin: 0, padding: 0, listStyle: "none" }}>
          <li className="person" id="person-you"><Avatar person={ada} /><div className="who"><div className="nm">Ada Lovelace <span className="you">you</span></div><div className="dt">ada@example.com</div></div><span className="role fixed">Owner</span></li>
          <li className="person"><Avatar person={grace} /><div className="who"><div className="nm">Grace Hopper</div><div className="dt">grace@example.com</div></div><RoleMenu role="viewer" label="Role for Grace Hopper" onChange={() => undefined} onRemove={() => undefined} /></li>
        </ul>
        <h3 className="sub">Link</h3>
        <div className="opts" id="opts">
          <div className="linkrow"><span className="lk" id="lk"><Icon name="link" /></span><div className="who"><div className="nm">Anyone with the link</div><div className="dt">No link yet</div></div><RoleMenu role="viewer" label="Role for link holders" onChange={() => undefined} /></div>
        </div>
      </div>
      <footer><button type="button" className="btn"><Icon name="link" size="sm" />Copy link</button><span className="sp" role="status">Link copied</span><button type="button" className="btn primary">Done</button></footer>
    </>
  );
}

export function Sharing() {
  return (
    <div style={{ padding: 16 }}>
      <div className="dialog share" role="dialog" aria-label="Share" id="share-dialog" style={{ maxHeight: "none" }}><ShareBody /></div>
    </div>
  );
}

/** The command palette: scope badge, groups, the selected item with its key caps and matched letters. */
function PaletteBody({ empty }: { empty?: boolean }) {
  return (
    <div className="palette" role="dialog" aria-label="Command palette" id={empty ? "palette-empty" : "palette"}>
      <div className="pal-in"><Icon name="search" /><input aria-label="Search commands and notes" defaultValue={empty ? "zzz" : "gar"} /><span className="scope">In all notes</span></div>
      <div className="pal-res" role="listbox" aria-label="Results">
        {empty ? <p className="pal-empty">No commands or notes match “zzz”.</p> : (
          <>
            <div className="pg">Notes</div>
            <div className="pi" role="option" aria-selected="true" id="pi-on"><Icon name="note" /><span className="pl"><b>Gar</b>den plan</span><Kbd keys={["Enter"]} /></div>
            <div className="pi" role="option" aria-selected="false"><Icon name="note" /><span className="pl">Seed <b>gar</b>lic</span></div>
            <div className="pg">Commands</div>
            <div className="pi" role="option" aria-selected="false"><Icon name="compose" /><span className="pl">New note</span><Kbd keys={["Ctrl", "N"]} /></div>
          </>
        )}
      </div>
      <div className="pal-foot"><span><Kbd keys={["↑", "↓"]} /> to move</span><span><Kbd keys={["Enter"]} /> to open</span></div>
    </div>
  );
}

/** The dialog variants as markup, in place: insert-image with an invalid field, delete-account. */
function InsertImageBody() {
  return (
    <div className="dialog insert-image" role="dialog" aria-label="Insert image" id="dialog-insert-image">
      <header><h2>Insert image</h2><p>Images are linked, not uploaded.</p></header>
      <div className="body">
        <label className="label" htmlFor="img-address">Address</label>
        <div className="field invalid" id="img-field"><Icon name="link" size="sm" /><input id="img-address" defaultValue="ftp://example.com/a.png" aria-invalid="true" /></div>
        <p className="err" role="alert">Use an https:// address.</p>
        <p className="hint">A description helps people who can’t see the image.</p>
      </div>
      <footer><button type="button" className="btn quiet">Cancel</button><button type="button" className="btn primary">Insert</button></footer>
    </div>
  );
}

function DeleteAccountBody() {
  return (
    <>
      <header><h2 id="delete-account-title">Delete your Orvu account?</h2><p id="delete-account-text">This can’t be undone.</p></header>
      <div className="body">
        <p>Deleting your account removes:</p>
        <ul><li>your account, sign-in methods, API keys and connected agents;</li><li>every note you own, with its history, comments, shares and published page;</li></ul>
        <p>You’ll confirm it in your browser, where you sign in again.</p>
      </div>
      <footer className="actions"><button type="button" className="btn">Cancel</button><button type="button" className="btn danger-fill">Continue in your browser</button></footer>
    </>
  );
}

export function Overlays() {
  return (
    <div style={{ display: "flex", flexWrap: "wrap", alignItems: "flex-start", gap: 16, padding: 16 }}>
      <PaletteBody />
      <PaletteBody empty />
      <InsertImageBody />
      <div className="dialog delete-account" role="alertdialog" aria-labelledby="delete-account-title"><DeleteAccountBody /></div>
    </div>
  );
}

/** An overlay over the whole gallery, as the views open it: a scrim (soft for the palette and the image dialog) and its content. */
export function GalleryOverlayView({ kind, onClose }: { kind: GalleryOverlay; onClose: () => void }) {
  switch (kind) {
    case "insert-image":
      return <InsertImageDialog initialDescription="A row of bean poles" onInsert={onClose} onCancel={onClose} />;
    case "share":
      return <div className="scrim" id="scrim"><div className="dialog share" role="dialog" aria-label="Share"><ShareBody /></div></div>;
    case "delete-account":
      return <SettingsDialog className="dialog delete-account" titleId="delete-account-title" textId="delete-account-text" step="warn" onCancel={onClose}><DeleteAccountBody /></SettingsDialog>;
    case "palette":
      return <div className="scrim soft" id="scrim"><PaletteBody /></div>;
    case "nudge":
      return <NudgeSheet note={{ body: "# Garden plan\nBeans along the fence, peas by the shed.", ownerName: "Ada Lovelace" }} links={appLinks("gallery-note", "android")} onDismiss={onClose} />;
    default:
      return (
        <div className="scrim" id="scrim"><div className="dialog" role="dialog" aria-label="Dialog"><header><h2>Dialog</h2><p>An introduction.</p></header><div className="body">Body</div><footer><span className="sp" role="status">Saved</span><button className="btn secondary">Cancel</button><button className="btn primary">OK</button></footer></div></div>
      );
  }
}

/** Settings pieces inside a pane: type cards, the slider, code box, scopes, agent rows, the shown-once secret, the shortcuts' search row, alert and notes. */
export function SettingsPieces() {
  return (
    <div className="swin as-window" data-view="pane" style={{ height: 1180, gridTemplateColumns: "0 1fr" }}>
      <aside className="sb" />
      <section className="pane" id="settings-pieces">
        <header><h2>Settings pieces</h2><button className="btn primary" id="pane-primary">Save</button></header>
        <div className="pane-body">
          <h3 className="gtitle">Typeface <small>Used in the editor</small></h3>
          <div className="types" role="radiogroup" aria-label="Typeface" id="types">
            <button className="tycard" role="radio" aria-checked="true" id="tycard-on"><div className="sp1" style={{ fontFamily: "var(--font-family-serif)" }}>Aa Literata</div><div className="desc">Book serif, the default</div></button>
            <button className="tycard" role="radio" aria-checked="false"><div className="sp1" style={{ fontFamily: "var(--font-family-sans)" }}>Aa Atkinson</div><div className="desc">Built for low vision</div></button>
            <button className="tycard" role="radio" aria-checked="false"><div className="sp1" style={{ fontFamily: "var(--font-family-mono)" }}>Aa Mono</div><div className="desc">Typewriter, all monospaced</div></button>
          </div>
          <div className="group" style={{ marginTop: 18 }}>
            <div className="gr"><div className="lbl"><label htmlFor="gallery-slider">Text size</label><div className="desc">17 pt</div></div><input id="gallery-slider" type="range" className="slider" min={13} max={24} defaultValue={17} /></div>
            <div className="gr stacked"><div className="lbl"><div>Server address</div><div className="desc">Paste this into your agent’s MCP settings.</div></div>
              <div className="code-box" id="code-box"><Icon name="plug" size="sm" /><code>https://mcp.example.com/mcp</code><button type="button" className="btn icon ghost icon-btn" aria-label="Copy server address"><Icon name="copy" size="sm" /></button></div>
            </div>
          </div>
          <div className="secret-once" role="status" id="secret-once">
            <p>Copy your new key now. You won’t see it again.</p>
            <div className="code-box"><Icon name="key" size="sm" /><code className="new-key">orvu_sk_3f9a0c…</code><button type="button" className="btn icon ghost icon-btn" aria-label="Copy API key"><Icon name="copy" size="sm" /></button></div>
            <button type="button" className="btn">Done</button>
          </div>
          <ul className="group key-list" aria-label="API keys" style={{ marginTop: 18 }}>
            <li className="gr agent-row" id="agent-row">
              <span className="ic"><Icon name="key" size="sm" /></span>
              <div className="lbl"><div>Weekly review script</div><div className="dt">orvu_sk_3f…, created today. Never used.</div>
                <span className="scopes" id="scopes"><span className="chip">Read</span><span className="chip">Create and edit</span><span className="chip denied">No delete</span></span>
              </div>
              <button type="button" className="btn">Revoke</button>
            </li>
            <li className="gr agent-row"><span className="ic"><Icon name="agent" size="sm" /></span><div className="lbl"><div>Desk agent</div><span className="app-host">agent.example.com</span><div className="dt">Approved yesterday. Last used today.</div></div><button type="button" className="btn">Revoke</button></li>
          </ul>
          <div className="sc-top" id="sc-top"><div className="field search"><Icon name="search" size="sm" /><input type="search" aria-label="Search shortcuts" placeholder="Search shortcuts" /></div><button type="button" className="btn secondary">Reset all…</button></div>
          <p className="sc-intro">Your browser keeps some shortcuts for itself.</p>
          <table className="group sc-table">
            <caption className="gtitle">Editing</caption>
            <tbody>
              <tr><th scope="row" className="cmd">Heading 1</th><td className="sc-keys"><Kbd keys={["Ctrl", "1"]} /><span className="sc-or" id="sc-or"> or </span><Kbd keys={["Ctrl", "Alt", "1"]} /><div className="sc-note" id="sc-note">Also in the Format menu</div><div className="sc-note warn" id="sc-note-warn">The browser takes this key</div></td><td className="acts"><button className="btn quiet sm">Change</button></td></tr>
              <tr className="sc-alert-row"><td colSpan={3}><div className="sc-alert" role="alert" id="sc-alert"><span><Kbd keys={["Ctrl", "B"]} /> is used by Bold.</span><span className="sc-alert-actions"><button type="button" className="btn primary sm">Replace</button><button type="button" className="btn secondary sm">Try another</button><button type="button" className="btn quiet sm">Cancel</button></span></div></td></tr>
            </tbody>
          </table>
          <p className="sc-empty">No shortcuts match “zzz”.</p>
        </div>
      </section>
    </div>
  );
}
