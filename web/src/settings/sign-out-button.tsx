// "Sign out" removes this device's notes; with changes not yet synced (or nothing known yet) it
// asks first, so unsent work is never dropped without a word.
import { useState } from "react";
import { useSettingsServices } from "../session/provider.tsx";
import { signOutConfirmTexts } from "../session/sign-out-guard.ts";
import { useSyncSummary } from "./readers.ts";
import { SettingsDialog } from "./settings-dialog.tsx";
import { signOutNeedsConfirm } from "./sync-text.ts";

export function SignOutButton() {
  const { auth } = useSettingsServices();
  const summary = useSyncSummary();
  const [asking, setAsking] = useState(false);
  return (
    <>
      <button type="button" className="btn secondary" onClick={() => (signOutNeedsConfirm(summary) ? setAsking(true) : void auth.signOut())}>
        Sign out
      </button>
      {asking && (
        <SettingsDialog className="dialog sign-out-guard" titleId="sign-out-title" textId="sign-out-text" onCancel={() => setAsking(false)}>
          <header>
            <h2 id="sign-out-title">{signOutConfirmTexts.title}</h2>
            <p id="sign-out-text">{signOutConfirmTexts.text}</p>
          </header>
          <footer className="actions">
            <button type="button" className="btn quiet" onClick={() => setAsking(false)}>
              {signOutConfirmTexts.cancel}
            </button>
            <button
              type="button"
              className="btn danger"
              onClick={() => {
                setAsking(false);
                void auth.signOut();
              }}
            >
              {signOutConfirmTexts.confirm}
            </button>
          </footer>
        </SettingsDialog>
      )}
    </>
  );
}
