// The signed-out main window: what the app is, and the one way in.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { AuthService } from "../../auth/auth-service.ts";
import type { AppInfo } from "../../shell/bindings.ts";
import { markFirstScreen } from "../../ui/first-screen.ts";
import { Icon } from "../../ui/icon.tsx";
import { whenKeysQuiet } from "../../ui/keys-quiet.ts";
import { Lockup, SignInBackground } from "./sign-in-art.tsx";

export const signInScreenTexts = {
  heading: "Notes that grow together.",
  tagline: "Markdown that looks finished while you type. Shared with the people and agents you choose, on every device you own.",
  finishTitle: "Finish in your browser",
  opened: "We opened the sign-in page in your browser. Use your passkey or password there, and you’ll come straight back here.",
  notOpened: "Open this link in your browser to sign in with your passkey or password. You’ll come straight back here.",
  copyLink: "Copy sign-in link",
  step1: "Sign in on the page that opened",
  step1Detail: "With your passkey or your password.",
  step2Detail: "Your browser asks once; your notes then load here.",
  again: "Open the sign-in page again",
  cancel: "Cancel",
  title: "Sign in",
  intro: "Sign in with a passkey or your email and password. The same page creates your account.",
  offline: "You’re offline. Connect to sign in; your notes on this device stay available.",
  continue: "Continue in your browser",
  devHint: "Development build: signs in to the mock server instantly.",
  plain: "Your notes are stored as plain Markdown.",
} as const;

/** The host (with port) of the API base URL, or the URL as written when it does not parse. */
export function serverLabel(apiBaseUrl: string): string {
  try {
    return new URL(apiBaseUrl).host || apiBaseUrl;
  } catch {
    return apiBaseUrl;
  }
}

export const productLabel = (info: AppInfo) => (info.productName === "Notes" ? "Orvu" : info.productName);

function useOnline(): boolean {
  return useSyncExternalStore(
    (listener) => {
      window.addEventListener("online", listener);
      window.addEventListener("offline", listener);
      return () => {
        window.removeEventListener("online", listener);
        window.removeEventListener("offline", listener);
      };
    },
    () => navigator.onLine !== false,
  );
}

export interface SignInScreenProps {
  auth: AuthService;
  info: AppInfo;
  copyText: (text: string) => unknown;
  /** When a key last went down in the window (`performance.now()` time), also before the screen came. */
  lastKeyAt?: () => number;
}

export function SignInScreen({ auth, info, copyText, lastKeyAt }: SignInScreenProps) {
  const state = useSyncExternalStore(
    (listener) => auth.subscribe(listener),
    () => auth.getState(),
  );
  const online = useOnline();
  const [busy, setBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const main = useRef<HTMLButtonElement>(null);
  const name = productLabel(info);

  useEffect(() => {
    // Focus without a ring: the user did not move there by keyboard. Keys still being typed
    // when the screen came (a session that ended as the user wrote) were meant for the note: the
    // button waits for them to stop, and then takes the focus only if nothing else took it.
    return whenKeysQuiet(window, lastKeyAt?.() ?? -Infinity, (waited) => {
      const active = document.activeElement;
      if (waited && active !== null && active !== document.body) return;
      main.current?.focus({ focusVisible: false } as FocusOptions);
    });
  }, [state.status === "awaitingBrowser"]);

  useEffect(markFirstScreen, []);

  // The sign-in service keeps its failures in its state (the screen shows them); a rejection
  // left here would only be reported as unhandled.
  const start = () => {
    setBusy(true);
    auth
      .signIn()
      .catch((error: unknown) => console.error("sign-in failed", error))
      .finally(() => setBusy(false));
  };

  return (
    <div className="onb onb-wrap">
      <div className="left" data-drag-region="">
        <SignInBackground />
        <Lockup label={name} />
        <h1>{signInScreenTexts.heading}</h1>
        <p>{signInScreenTexts.tagline}</p>
      </div>
      <main className="right" aria-labelledby="signin-title">
        {state.status === "awaitingBrowser" ? (
          <>
            <h2 id="signin-title">{signInScreenTexts.finishTitle}</h2>
            {state.opened ? (
              <p>{signInScreenTexts.opened}</p>
            ) : (
              <>
                <p>{signInScreenTexts.notOpened}</p>
                <div className="code-box">
                  <Icon name="link" />
                  <span className="url">{state.url}</span>
                  <button
                    type="button"
                    className="icon-btn"
                    aria-label={signInScreenTexts.copyLink}
                    title={signInScreenTexts.copyLink}
                    onClick={() => {
                      void Promise.resolve(copyText(state.url)).then(() => setCopied(true));
                    }}
                  >
                    <Icon name={copied ? "check" : "copy"} />
                  </button>
                </div>
              </>
            )}
            <ol className="steps">
              <li>
                <div>
                  <strong>{signInScreenTexts.step1}</strong>
                  <span>{signInScreenTexts.step1Detail}</span>
                </div>
              </li>
              <li>
                <div>
                  <strong>{`Allow it to open ${name}`}</strong>
                  <span>{signInScreenTexts.step2Detail}</span>
                </div>
              </li>
            </ol>
            <button ref={main} type="button" className="btn primary" disabled={busy} onClick={start}>
              {signInScreenTexts.again}
            </button>
            <button type="button" className="btn" onClick={() => auth.cancel()}>
              {signInScreenTexts.cancel}
            </button>
          </>
        ) : (
          <>
            <h2 id="signin-title">{signInScreenTexts.title}</h2>
            <p className="sub2">{signInScreenTexts.intro}</p>
            {!online && (
              <div className="alert" role="alert">
                <Icon name="wifi" />
                <span>{signInScreenTexts.offline}</span>
              </div>
            )}
            {online && state.status === "signedOut" && state.error && (
              <div className="alert" role="alert">
                <Icon name="info" />
                <span>{state.error}</span>
              </div>
            )}
            <button ref={main} type="button" className="btn primary" disabled={busy || !online || state.status === "loading"} onClick={start}>
              <Icon name="passkey" />
              <span>{signInScreenTexts.continue}</span>
            </button>
            {auth.kind === "dev" && <p className="hint">{signInScreenTexts.devHint}</p>}
            <footer className="foot">
              <span>{`Server: ${serverLabel(info.apiBaseUrl)}`}</span>
              <span>{signInScreenTexts.plain}</span>
            </footer>
          </>
        )}
      </main>
    </div>
  );
}
