// General: the account, its deletion, the export of every note and the server address.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { useSettingsServices } from "../session/provider.tsx";
import { accountDeletionUrl, clearAccountDeletion, markAccountDeletion } from "../session/local-records.ts";
import { reloadAfterFlush } from "../session/before-reload.ts";
import { exportNoticeText, type ExportResult } from "../session/export-archive.ts";
import { changeApiServer, resetApiServer } from "../shell/app-info.ts";
import { Icon } from "../ui/icon.tsx";
import type { AccountWithRefresh } from "./readers.ts";
import { passkeyPageUrl, webSettingsLink } from "./sections.ts";
import { SettingsDialog } from "./settings-dialog.tsx";
import { SignOutButton } from "./sign-out-button.tsx";

export function Alert({ text }: { text: string }) {
  return (
    <div className="alert" role="alert">
      <Icon name="info" size="sm" />
      <span>{text}</span>
    </div>
  );
}

const errorText = (error: unknown, fallback: string) => (error instanceof Error ? error.message : fallback);

export function GeneralPane({ account }: { account: AccountWithRefresh }) {
  const services = useSettingsServices();
  const { info } = services;
  const user = account.user;
  const [renameError, setRenameError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const nameLink = webSettingsLink(info.apiBaseUrl, "general");
  const passkey = passkeyPageUrl(info.apiBaseUrl);
  const email = user ? user.email + (user.emailVerified ? "" : " (not verified yet)") : account.loading ? "Loading…" : "—";
  return (
    <div className="settings-pane group general">
      <h3 className="gtitle">Account</h3>
      {account.error !== null && <Alert text={account.error} />}
      {services.accountInApp ? (
        <NameForm account={account} onError={setRenameError} />
      ) : (
        <div className="gr">
          <div className="lbl">
            <div>Name</div>
            <div className="desc">{`${user?.name ?? "…"}. Collaborators see this next to your edits and comments.`}</div>
            {/* Under the name, not beside it: a second text column squeezed the name's. */}
            {nameLink === null && <div className="desc">Your name can’t be changed from the app on this server yet.</div>}
          </div>
          {nameLink !== null && (
            <button type="button" className="btn secondary" onClick={() => void services.openExternal(nameLink)}>
              Change in your browser
            </button>
          )}
        </div>
      )}
      <div className="gr">
        <div className="lbl">
          <div>Email</div>
          <div className="desc account-email">{email}</div>
        </div>
        <SignOutButton />
      </div>
      {passkey !== null && (
        <div className="gr">
          <div className="lbl">
            <div>Passkey</div>
            <div className="desc">Sign in with your fingerprint, face or device PIN instead of a password.</div>
          </div>
          <button type="button" className="btn secondary" onClick={() => void services.openExternal(passkey)}>
            Add a passkey
          </button>
        </div>
      )}
      <div className="gr">
        <div className="lbl">
          <div>Delete account</div>
          <div className="desc">Deletes your account and every note you own, for everyone. You confirm it in your browser.</div>
        </div>
        <button type="button" className="btn danger" onClick={() => setDeleting(true)}>
          Delete account…
        </button>
      </div>
      {deleting && <DeleteAccountDialog onClose={() => setDeleting(false)} />}
      <ExportSection exportNotes={services.exportNotes} />
      {renameError !== null && <Alert text={renameError} />}
      <ServerSection apiBaseUrl={info.apiBaseUrl} isDefault={info.apiBaseUrlIsDefault} native={info.platform !== "other"} />
    </div>
  );
}

function NameForm({ account, onError }: { account: AccountWithRefresh; onError: (text: string | null) => void }) {
  const user = account.user;
  const [edited, setEdited] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const fieldId = useId();
  const value = edited ?? user?.name ?? "";
  const trimmed = value.trim();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    onError(null);
    try {
      await account.rename(trimmed);
      setEdited(null);
      setSaved(true);
    } catch (error) {
      onError(errorText(error, "Could not save your name."));
    }
  };
  return (
    <form className="gr name-form" onSubmit={(e) => void submit(e)}>
      <label className="lbl" htmlFor={fieldId}>
        <span>Name</span>
        <span className="desc">Collaborators see this next to your edits and comments</span>
      </label>
      <span className="field">
        <input
          id={fieldId}
          type="text"
          maxLength={100}
          disabled={!user}
          value={value}
          onChange={(e) => {
            setEdited(e.target.value);
            setSaved(false);
          }}
        />
      </span>
      <button type="submit" className="btn primary" disabled={!user || trimmed === "" || trimmed === user.name}>
        {saved ? "Saved" : "Save"}
      </button>
    </form>
  );
}

export const exportDefaultText =
  "Every note as a Markdown file, in one zip. Archived notes and notes shared with you go in their own folders; the Trash is left out.";
export const exportInMainWindowText = "Exporting from the main Orvu window.";

export function ExportSection({ exportNotes }: { exportNotes: () => Promise<ExportResult | null> }) {
  const [text, setText] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const run = async () => {
    setText(null);
    setRunning(true);
    try {
      const result = await exportNotes();
      // A cancelled save gives no text, so the default line returns.
      setText(result === null ? exportInMainWindowText : exportNoticeText(result));
    } catch (error) {
      setText(errorText(error, "The export failed."));
    } finally {
      setRunning(false);
    }
  };
  return (
    <>
      <h3 className="gtitle">Your notes</h3>
      <div className="gr">
        <div className="lbl">
          <div>Export all notes</div>
          <div className="desc" role="status">
            {text ?? exportDefaultText}
          </div>
        </div>
        <button type="button" className="btn secondary" disabled={running} onClick={() => void run()}>
          Export all notes…
        </button>
      </div>
    </>
  );
}

export const serverRefusedText = "That address was not accepted.";

export function ServerSection({ apiBaseUrl, isDefault, native }: { apiBaseUrl: string; isDefault: boolean; native: boolean }) {
  const [editing, setEditing] = useState(false);
  const [address, setAddress] = useState(apiBaseUrl);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The shell keeps sign-in and notes per server, so a change only reloads: signing out here would
  // clear the new server's sign-in and the old server's unsent notes.
  const apply = async (change: () => Promise<unknown>) => {
    setError(null);
    setBusy(true);
    try {
      await change();
    } catch (e) {
      setError(errorText(e, serverRefusedText));
      setBusy(false);
      return;
    }
    await reloadAfterFlush();
  };
  return (
    <>
      <h3 className="gtitle">Server</h3>
      <div className="gr server">
        <div className="lbl">
          <div>Server address</div>
          <div className="desc">{`${isDefault ? "The Orvu service." : "A self-hosted server."} Notes and sign-in are kept separately for each server.`}</div>
        </div>
      </div>
      {editing ? (
        // The shell judges the address and says why it refuses one; the web view's own URL check
        // would stop a bare host name before the shell sees it.
        <form
          className="server-form"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            void apply(() => changeApiServer(address.trim()));
          }}
        >
          <input type="text" aria-label="Server address" spellCheck={false} inputMode="url" autoFocus value={address} onChange={(e) => setAddress(e.target.value)} />
          <button type="submit" className="btn primary" disabled={busy}>
            Connect
          </button>
          <button
            type="button"
            className="btn quiet"
            onClick={() => {
              setEditing(false);
              setAddress(apiBaseUrl);
              setError(null);
            }}
          >
            Cancel
          </button>
        </form>
      ) : (
        <div className="server-address">
          <Icon name="globe" size="sm" />
          <span>{apiBaseUrl}</span>
        </div>
      )}
      {native && !editing && (
        <div className="gr actions">
          {!isDefault && (
            <button type="button" className="btn secondary" disabled={busy} onClick={() => void apply(resetApiServer)}>
              Use the Orvu service
            </button>
          )}
          <button type="button" className="btn secondary" onClick={() => setEditing(true)}>
            Change server…
          </button>
        </div>
      )}
      {error !== null && <Alert text={error} />}
    </>
  );
}

export function DeleteAccountDialog({ onClose }: { onClose: () => void }) {
  const services = useSettingsServices();
  const { info } = services;
  const [step, setStep] = useState<"warn" | "waiting">("warn");
  const [error, setError] = useState<string | null>(null);
  const url = accountDeletionUrl(info.apiBaseUrl);
  const cancel = () => {
    if (step === "waiting") clearAccountDeletion(info.apiBaseUrl);
    onClose();
  };
  const proceed = async () => {
    setError(null);
    const user = services.account.getSnapshot().user;
    if (user) markAccountDeletion(info.apiBaseUrl, user.id);
    if (await services.openExternal(url).catch(() => false)) setStep("waiting");
    else {
      clearAccountDeletion(info.apiBaseUrl);
      setError(`Orvu couldn’t open your browser. Open ${url} to delete your account.`);
    }
  };
  return (
    <SettingsDialog className="dialog delete-account" titleId="delete-account-title" textId="delete-account-text" step={step} onCancel={cancel}>
      {step === "warn" ? (
        <>
          <header>
            <h2 id="delete-account-title">Delete your Orvu account?</h2>
            <p id="delete-account-text">This can’t be undone.</p>
          </header>
          <div className="body">
            <p>Deleting your account removes:</p>
            <ul>
              <li>your account, sign-in methods, API keys and connected agents;</li>
              <li>every note you own, also for the people you share them with, with its history, comments, shares and published page;</li>
              <li>comments you wrote on other people’s notes;</li>
              <li>the notes stored on this device.</li>
            </ul>
            <p>Text you added to other people’s notes stays in their notes, without your name.</p>
            <p>You’ll confirm it in your browser, where you sign in again.</p>
            {error !== null && <Alert text={error} />}
          </div>
          <footer className="actions">
            <button type="button" className="btn quiet" onClick={cancel}>
              Cancel
            </button>
            <button type="button" className="btn danger-fill" onClick={() => void proceed()}>
              Continue in your browser
            </button>
          </footer>
        </>
      ) : (
        <WaitingStep url={url} inWindow={services.inWindow} onCancel={cancel} />
      )}
    </SettingsDialog>
  );
}

function WaitingStep({ url, inWindow, onCancel }: { url: string; inWindow: boolean; onCancel: () => void }) {
  const services = useSettingsServices();
  useFocusRefresh(() => void services.account.refresh());
  return (
    <>
      <header>
        <h2 id="delete-account-title">Finish in your browser</h2>
        <p id="delete-account-text" role="status">
          When your account is deleted, Orvu signs you out here and removes the notes on this device.
        </p>
      </header>
      {/* The Settings window only hands the address to the main window, which may fail to open it. */}
      {inWindow && (
        <div className="body">
          <div className="deletion-address">
            <p>If your browser didn’t open, go to this address:</p>
            <input type="text" readOnly aria-label="Deletion address" value={url} onFocus={(e) => e.currentTarget.select()} />
            <button type="button" className="icon-btn" aria-label="Copy address" onClick={() => void services.copyText(url)}>
              <Icon name="copy" size="sm" />
            </button>
          </div>
        </div>
      )}
      <footer className="actions">
        <button type="button" className="btn quiet" onClick={onCancel}>
          I changed my mind
        </button>
        <button type="button" className="btn danger" onClick={() => void services.auth.signOut()}>
          Sign out now
        </button>
      </footer>
    </>
  );
}

function useFocusRefresh(refresh: () => void) {
  const latest = useRef(refresh);
  latest.current = refresh;
  useEffect(() => {
    const onFocus = () => latest.current();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);
}
