// The main window: the sign-in screen, or the app shell over the session services.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { authCallbackParsers } from "../../auth/callback.ts";
import { shouldClearCache } from "../../session/cache-rules.ts";
import { clearAccountCache, clearAccountDeletion, clearSignedOutAccount, isDeletionPending, readLastUser } from "../../session/local-records.ts";
import { registerBeforeReload } from "../../session/before-reload.ts";
import type { createSessionServices, SessionEnd, SessionServices } from "../../session/services.ts";
import { copyText } from "../../shell/external.ts";
import { ShellEventRouter } from "../../shell/event-router.ts";
import { WindowRelay } from "../../shell/relay.ts";
import { showCurrentWindow } from "../../shell/window.ts";
import type { MainWindowProps, SignedInParts } from "./root-props.ts";
import { SignInScreen } from "./sign-in-screen.tsx";

export const startupErrorText = "Orvu couldn’t open your notes on this device: ";

// How long after the sign-in screen shows its idle time may wait before the signed-in parts load.
const preloadWithinMs = 2000;

function whenIdle(run: () => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const id = requestIdleCallback(run, { timeout: preloadWithinMs });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(run, preloadWithinMs);
  return () => clearTimeout(id);
}

export function MainWindowRoot({ info, auth, prefs, shortcuts, platform, make, settingsView, signedIn: loadSignedIn }: MainWindowProps) {
  const state = useSyncExternalStore(
    (l) => auth.subscribe(l),
    () => auth.getState(),
  );
  const router = useMemo(() => new ShellEventRouter<unknown>(auth, { parsers: authCallbackParsers }), [auth]);
  const [services, setServices] = useState<SessionServices | null>(null);
  const [error, setError] = useState<string | null>(null);
  // A sign-in made in this window waits for the user before any database opens.
  const seenSignedOut = useRef(false);
  if (state.status === "signedOut" || state.status === "awaitingBrowser") seenSignedOut.current = true;
  const signedIn = state.status === "signedIn";
  const [generation, setGeneration] = useState(0);
  // A sign-out announced by the Settings window can come before or after this window sees
  // itself signed out (a focus re-read may come first). One listener for the window's whole
  // life keeps the announcement, so neither order leaves the notes on the device.
  // This window may also have met its token refused before re-reading the session (the
  // sign-out revoked it): the announcement, not the state's error, says whose choice it was.
  const announcedSignOut = useRef(false);
  // The last take-down of the session services, so a late clear comes after it.
  const disposing = useRef<Promise<void>>(Promise.resolve());
  useEffect(() => {
    const relay = new WindowRelay();
    const stop = relay.on((message) => {
      if (message.type !== "session-changed" || message.reason !== "signedOut") return;
      announcedSignOut.current = true;
      const url = info.apiBaseUrl;
      const now = auth.getState();
      if (now.status !== "signedOut") return;
      // Its error was only this window meeting the revoked token: the user signed out.
      if (now.error !== undefined) void auth.signOut().catch(() => undefined);
      void disposing.current.then(() => {
        // Signed in again meanwhile: those notes are the new session's.
        if (auth.getState().status === "signedOut") return clearSignedOutAccount(url);
      });
    });
    return () => {
      stop();
      relay.dispose();
    };
  }, [auth, info]);
  const [parts, setParts] = useState<SignedInParts | null>(null);
  // The sign-in screen shown: the signed-in parts load in idle time, so a sign-in finds them ready.
  const showsSignIn = state.status === "signedOut" || state.status === "awaitingBrowser";
  useEffect(() => {
    if (!showsSignIn) return;
    return whenIdle(() => void loadSignedIn().catch(() => undefined));
  }, [showsSignIn, loadSignedIn]);
  // The user a rebuild starts on, once a late `me` named another one than the notes opened.
  const rebuildUser = useRef<Parameters<typeof createSessionServices>[0]["knownUser"]>(undefined);

  useEffect(() => {
    router.start().catch((e: unknown) => console.error("could not subscribe to shell events", e));
    return () => router.dispose();
  }, [router]);

  useEffect(() => {
    showCurrentWindow().catch((e: unknown) => console.error("could not show window", e));
  }, []);

  // The sign-in screen can come while the user types in a note: it needs to know the keys did.
  const lastKey = useRef(-Infinity);
  useEffect(() => {
    const onKey = () => void (lastKey.current = performance.now());
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  const lastKeyAt = useCallback(() => lastKey.current, []);

  useEffect(() => {
    if (!signedIn) return;
    announcedSignOut.current = false;
    let wanted = true;
    let built: Awaited<ReturnType<typeof createSessionServices>> | null = null;
    let stopFlush = () => {};
    let knownUser = rebuildUser.current;
    rebuildUser.current = undefined;
    // Settles once services this effect let go of before they arrived are taken down.
    let settleLate = () => {};
    const lateDisposed = new Promise<void>((resolve) => (settleLate = resolve));
    // Only a sign-out the user chose clears the notes; a session that merely ended keeps them.
    const clearOnEnd = (end: SessionEnd) => {
      const pending = isDeletionPending(info.apiBaseUrl, readLastUser(info.apiBaseUrl));
      return shouldClearCache(auth.getState(), pending, end.reason() === "signedOut" || announcedSignOut.current);
    };
    const freshSignIn = seenSignedOut.current;
    const building = loadSignedIn().then((loaded) => {
      setParts(loaded);
      return loaded.createSessionServices({ info, auth, prefs, platform, shortcuts, freshSignIn, ...(knownUser ? { knownUser } : {}), ...(make ? { make } : {}) });
    });
    building.then(
      (result) => {
        // Let go of before they came (a sign-out while the notes were opening): a chosen
        // sign-out still clears them.
        if (!wanted) return void result.dispose({ clearCache: clearOnEnd(result.end) }).catch(() => undefined).finally(settleLate);
        built = result;
        // Another server is being chosen: keep these notes (unsent ones too) and close them first,
        // without telling the Settings window (it reloads too).
        stopFlush = registerBeforeReload(async () => {
          wanted = false;
          await result.dispose({ clearCache: false, announce: false });
        });
        result.end.onRebuild((user) => {
          // A `me` named another user than the notes opened: start again on that user's.
          knownUser = user;
          rebuildUser.current = user;
          wanted = false;
          setServices(null);
          const gone = result.dispose({ clearCache: false }).catch(() => undefined);
          disposing.current = gone;
          void gone.then(() => setGeneration((g) => g + 1));
        });
        setServices(result.services);
      },
      (e: unknown) => {
        settleLate();
        if (wanted) setError(e instanceof Error ? e.message : String(e));
      },
    );
    return () => {
      stopFlush();
      if (!wanted) return;
      wanted = false;
      setServices(null);
      if (!built) {
        disposing.current = lateDisposed;
        return;
      }
      disposing.current = built.dispose({ clearCache: clearOnEnd(built.end) }).catch(() => undefined);
    };
  }, [signedIn, generation, info, auth, prefs, platform, shortcuts, make, loadSignedIn]);
  // Signed out: a pending deletion clears the notes.
  useEffect(() => {
    if (state.status !== "signedOut") return;
    const url = info.apiBaseUrl;
    if (isDeletionPending(url, readLastUser(url))) void clearAccountCache(url).finally(() => clearAccountDeletion(url));
  }, [state.status, info]);

  if (state.status === "loading" || (signedIn && !(services && parts) && !error)) return <div className="app" aria-busy="true" />;
  if (error !== null)
    return (
      <div className="app startup-error" role="alert">
        <p>{startupErrorText + error}</p>
        <button type="button" className="btn" onClick={() => location.reload()}>
          Try again
        </button>
      </div>
    );
  if (!signedIn || !services || !parts) return <SignInScreen auth={auth} info={info} copyText={copyText} lastKeyAt={lastKeyAt} />;
  const { SignedInApp } = parts;
  return <SignedInApp services={services} router={router} settingsView={settingsView ?? parts.SettingsView} />;
}
