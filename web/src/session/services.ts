// The composition root of a signed-in main window: builds every long-lived object the views
// need, wires them together, starts synchronisation, and takes it all down again.
import { createApiClient, type ApiClient } from "../api/client.ts";
import { NetworkError } from "../api/errors.ts";
import { historyReaderRoles, type User } from "../api/contract.ts";
import { withSignOutHook, type AuthService } from "../auth/auth-service.ts";
import { AgentEditWatcher } from "../collab/agent-edit-watcher.ts";
import { LiveSessionController } from "../collab/live-session.ts";
import type { LiveTransport } from "../collab/live-transport.ts";
import type { AppInfo } from "../shell/bindings.ts";
import { copyText, openExternal } from "../shell/external.ts";
import { onPageExit } from "../shell/page-exit.ts";
import { WindowRelay } from "../shell/relay.ts";
import type { SessionChangeReason } from "../shell/relay-message.ts";
import type { ShortcutStore } from "../shortcuts/store.ts";
import { getDeviceId } from "../store/device-id.ts";
import { openNoteRepository } from "../store/indexeddb-repository.ts";
import { NoteStore } from "../store/note-store.ts";
import type { NoteRepository } from "../store/repository.ts";
import { SyncEngine, type SyncStatus } from "../sync/sync-engine.ts";
import type { PreferenceStore } from "../theme/preference-store.ts";
import { resolvedAppearance } from "../theme/preferences.ts";
import { markStartupStep } from "../ui/first-screen.ts";
import { AccountStore } from "./account-store.ts";
import { exportNotes } from "./export-archive.ts";
import { dropOtherDeletion, emptyNoteDatabase, holdsUnsentChanges, readLastUser, writeLastUser } from "./local-records.ts";
import { SharePeopleCache } from "./share-cache.ts";
import { UiStore, type Notice } from "./ui-store.ts";

export const unknownAccount = "unknown-account";
/** How long a stored session's start waits for `me` before opening the last user's notes. */
export const storedSessionMeWaitMs = 3_000;
export const meRetryMs = 30_000;

export interface Platform {
  liveTransport(getToken: () => Promise<string | null>): Pick<LiveTransport, "connect" | "dispose">;
}

export interface SessionServices {
  readonly info: AppInfo;
  readonly api: ApiClient;
  readonly repo: NoteStore;
  readonly sync: SyncEngine;
  readonly auth: AuthService;
  readonly ui: UiStore;
  readonly prefs: PreferenceStore;
  readonly shortcuts: ShortcutStore;
  readonly shares: SharePeopleCache;
  readonly account: AccountStore;
  readonly live: LiveSessionController;
  readonly openExternal: (url: string) => Promise<boolean>;
  /** Puts a text on the clipboard; answers whether it got there. */
  readonly copyText: (text: string) => Promise<boolean>;
}

/** How the session ended, for the root's cache decision and the other window. */
export interface SessionEnd {
  /** "signedOut" only for a sign-out the user chose: made in this window, or announced as one. */
  reason(): SessionChangeReason;
  /** The user the database belongs to, once a `me` answered with another one: rebuild on it. */
  onRebuild(listener: (user: User) => void): () => void;
}

export interface SessionServicesOptions {
  info: AppInfo;
  auth: AuthService;
  prefs: PreferenceStore;
  platform: Platform;
  shortcuts: ShortcutStore;
  /** The sign-in was made in this window just now: wait for the user before opening a database. */
  freshSignIn?: boolean;
  /** A user already known (a rebuild after a late `me`). */
  knownUser?: User;
  /** Where the pieces come from; tests pass recording fakes. */
  make?: Partial<SessionFactories>;
}

export interface SessionFactories {
  api(options: Parameters<typeof createApiClient>[0]): ApiClient;
  repository(apiBaseUrl: string, accountId: string): NoteRepository;
  store(repository: NoteRepository): NoteStore;
  sync(api: ApiClient, store: NoteStore): SyncEngine;
  relay(): WindowRelay;
  events(): Pick<EventTarget, "addEventListener" | "removeEventListener">;
}

const defaultFactories: SessionFactories = {
  api: (options) => createApiClient(options),
  repository: openNoteRepository,
  store: (repository) => new NoteStore(repository),
  sync: (api, store) => new SyncEngine(api, store),
  relay: () => new WindowRelay(),
  events: () => window,
};

function withTimeout<T>(promise: Promise<T>, ms: number | null): Promise<T> {
  if (ms === null) return promise;
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no answer in time")), ms);
    promise.then(
      (value) => (clearTimeout(timer), resolve(value)),
      (error: unknown) => (clearTimeout(timer), reject(error)),
    );
  });
}

/** Moves what was written before the user was known into that user's database. */
async function carryOverUnknown(make: SessionFactories, apiBaseUrl: string, userId: string): Promise<void> {
  const from = make.repository(apiBaseUrl, unknownAccount);
  try {
    const notes = await from.loadAll();
    if (notes.length === 0) return;
    const to = make.repository(apiBaseUrl, userId);
    for (const note of notes) await to.put(note);
    await (to as { close?: () => Promise<void> }).close?.();
    await from.clear();
  } catch (error) {
    console.warn("notes written before the account was known could not be moved", error);
  } finally {
    await (from as { close?: () => Promise<void> }).close?.().catch(() => undefined);
  }
}

/**
 * How the session services are taken down. `announce` (default true) tells the Settings window
 * that the session changed. A take-down before the page reloads onto another server says
 * nothing: the shell's session store already answers for the new server, so the re-read the
 * message causes there would find no sign-in and close the Settings window instead of letting it
 * reload.
 */
export interface DisposeOptions {
  clearCache: boolean;
  announce?: boolean;
}

export async function createSessionServices(options: SessionServicesOptions): Promise<{ services: SessionServices; end: SessionEnd; dispose: (o: DisposeOptions) => Promise<void> }> {
  const { info, prefs, shortcuts, platform } = options;
  const make: SessionFactories = { ...defaultFactories, ...options.make };
  const url = info.apiBaseUrl;
  const realAuth = options.auth;
  let signedOutHere = false;
  let announcedSignOut = false;
  // The views sign out through this record: a sign-out made here is the user's choice.
  const auth = withSignOutHook(realAuth, () => (signedOutHere = true));

  // 1. The API client.
  const api = make.api({ baseUrl: url, getToken: () => realAuth.getToken(), onUnauthorized: (token) => realAuth.invalidate(token), deviceId: getDeviceId() });
  // 2. The account store and the last user.
  const account = new AccountStore(api, url);
  const lastUser = readLastUser(url);

  // 3. The current user. After a sign-in made here the database waits for it; a stored
  // session waits a little, then opens the last user's notes and goes on asking.
  let me: User | null = options.knownUser ?? null;
  const firstMe = me ? Promise.resolve(me) : api.me();
  if (!me) {
    try {
      me = await withTimeout(firstMe, options.freshSignIn ? null : storedSessionMeWaitMs);
    } catch {
      me = null;
    }
  }
  const accountId = me?.id ?? lastUser ?? unknownAccount;
  if (me) await adoptUser(me);

  async function adoptUser(user: User): Promise<void> {
    account.seed(user);
    // Another user's notes go only when none of them is still unsent.
    if (lastUser !== null && lastUser !== user.id && !(await holdsUnsentChanges(url, lastUser, make.repository))) await emptyNoteDatabase(url, lastUser, make.repository);
    await carryOverUnknown(make, url, user.id);
    writeLastUser(url, user.id);
    dropOtherDeletion(url, user.id);
  }

  // 4. The note store.
  const repo = make.store(make.repository(url, accountId));
  await repo.load();
  markStartupStep("store-loaded");

  // 5. Sync, UI store, share cache.
  const sync = make.sync(api, repo);
  const ui = new UiStore();
  const shares = new SharePeopleCache(async (serverId) => (await api.listShares(serverId)).map((s) => ({ id: s.userId, name: s.name, role: s.role })));

  // 6. Sync notices become UI notices; one about the open note stays over one about another.
  const stopNotices = sync.onNotice((notice) => {
    const { notice: shown, selectedKey } = ui.getState();
    if (keepsShownNotice(shown, notice.key, selectedKey)) return;
    ui.dispatch({ type: "notice", notice: { ...notice } });
  });

  // 7. Live collaboration: only once the user is known.
  let answered = me !== null;
  const onlineListeners = new Set<() => void>();
  const isOnline = () => {
    const phase = sync.getStatus().phase;
    return answered && phase !== "offline" && phase !== "signedOut";
  };
  const stopOnlineFeed = sync.subscribe(() => onlineListeners.forEach((l) => l()));
  const transport = platform.liveTransport(() => realAuth.getToken());
  let watcher: AgentEditWatcher | null = null;
  const live = new LiveSessionController({
    transport,
    store: repo,
    online: isOnline,
    subscribeOnline: (listener) => {
      onlineListeners.add(listener);
      return () => void onlineListeners.delete(listener);
    },
    me: () => account.getSnapshot().user,
    appearance: () => resolvedAppearance(prefs.get(), prefs.isSystemDark()),
    onReleasedPending: () => void sync.syncNow(),
    onConnectionLost: () => void sync.syncNow(),
    onNotice: (text) => ui.dispatch({ type: "notice", notice: { kind: "info", text } }),
    onRemoteText: (_key, humanActive) => watcher?.remoteText(humanActive),
  });
  // The live text reaches the store before the store is saved at exit.
  const stopLiveExit = onPageExit(() => live.mirrorNow(), { phase: "commit" });

  // 8. The agent-edit watcher.
  watcher = new AgentEditWatcher({
    latestActivity: async (id) => (await api.listActivity(id, 10)).items,
    latestVersions: async (id) => (await api.listVersions(id, undefined, 5)).items,
    me: () => account.getSnapshot().user?.id ?? null,
    onAgentEdit: (event) => {
      if (live.getState().key === event.key) ui.dispatch({ type: "notice", notice: { kind: "agentEdit", ...event } });
    },
  });

  // 9. The watcher follows the live note.
  const stopWatching = live.subscribe(() => {
    const state = live.getState();
    const note = state.key === null ? undefined : repo.get(state.key);
    if (state.mode === "live" && note?.serverId && (historyReaderRoles as readonly string[]).includes(note.role)) watcher!.watch(note.key, note.serverId);
    else watcher!.stop();
  });

  // 10. The relay to the Settings window.
  const relay = make.relay();
  const postSummary = () => relay.post({ type: "sync-summary", status: summaryStatus(sync.getStatus()), notesOnDevice: repo.getSnapshot().notes.length });
  const stopSummary = sync.subscribe(postSummary);
  const stopRelay = relay.on((message) => {
    switch (message.type) {
      case "request-summary":
        return postSummary();
      case "sync-now":
        return void sync.syncNow();
      case "export-notes":
        return void exportNotes({ repo, ui });
      case "open-external":
        return void openExternal(message.url);
      case "session-changed":
        if (message.reason === "signedOut") {
          // The user signed out in the other window, which revoked the shared session: this
          // window signs out too, so a request of its own refused meanwhile does not make the
          // user's choice read as a session that ended.
          announcedSignOut = true;
          void realAuth.signOut().catch(() => undefined);
          return;
        }
        void realAuth.resync();
        void account.refresh();
        return;
    }
  });

  // 11. Focus re-reads the session and the account; it also asks again for an unknown user.
  const events = make.events();
  const onFocus = () => {
    void realAuth.resync();
    if (answered) void account.refresh();
    else askMe();
  };
  events.addEventListener("focus", onFocus);

  // 12. Unsent work is saved when the page goes away.
  const stopExit = onPageExit(() => repo.exitStep(), { phase: "flush" });

  // 13. Sync starts once the user is known.
  const rebuildListeners = new Set<(user: User) => void>();
  let retryTimer: ReturnType<typeof setInterval> | null = null;
  let disposed = false;
  // A refusal of a token this page no longer holds (a request sent before another window signed
  // in again, or before a refresh) leaves the session signed in: the sync goes on with the
  // session's own token instead of standing at "Signed out", whose Sign in would change nothing.
  const stillSignedIn = () => !disposed && sync.getStatus().phase === "signedOut" && realAuth.getState().status === "signedIn";
  const stopStaleRefusal = sync.subscribe(() => {
    if (stillSignedIn()) queueMicrotask(() => stillSignedIn() && sync.resume());
  });
  const onMe = (user: User) => {
    if (disposed || answered) return;
    answered = true;
    if (retryTimer !== null) clearInterval(retryTimer);
    events.removeEventListener("online", askMe);
    events.removeEventListener("offline", offlineWhileHeld);
    if (user.id !== accountId) {
      // The notes open are another account's (or nobody's yet): rebuild on this user's.
      for (const listener of [...rebuildListeners]) listener(user);
      return;
    }
    void adoptUser(user).then(() => {
      if (disposed) return;
      sync.start();
      onlineListeners.forEach((l) => l());
    });
  };
  function askMe(): void {
    api.me().then(onMe, heldBy);
  }
  // Until the account is confirmed nothing is sent, but the footer and the editor say why.
  function heldBy(failure: unknown): void {
    if (!disposed && !answered) sync.showHeldBy(failure);
  }
  function offlineWhileHeld(): void {
    heldBy(new NetworkError(new Error("the device is offline")));
  }
  if (answered) sync.start();
  else {
    // "Sync now" asks for the account again rather than sync notes it may not own.
    sync.hold(askMe);
    if (typeof navigator !== "undefined" && navigator.onLine === false) offlineWhileHeld();
    firstMe.then(onMe, heldBy);
    events.addEventListener("online", askMe);
    events.addEventListener("offline", offlineWhileHeld);
    retryTimer = setInterval(askMe, meRetryMs);
  }

  const services: SessionServices = { info, api, repo, sync, auth, ui, prefs, shortcuts, shares, account, live, openExternal, copyText };
  markStartupStep("services-ready");
  const end: SessionEnd = {
    reason: () => (signedOutHere || announcedSignOut ? "signedOut" : "ended"),
    onRebuild: (listener) => {
      rebuildListeners.add(listener);
      return () => void rebuildListeners.delete(listener);
    },
  };

  const dispose = async ({ clearCache, announce = true }: DisposeOptions) => {
    disposed = true;
    if (retryTimer !== null) clearInterval(retryTimer);
    events.removeEventListener("online", askMe);
    events.removeEventListener("offline", offlineWhileHeld);
    stopExit();
    events.removeEventListener("focus", onFocus);
    stopSummary();
    stopStaleRefusal();
    stopRelay();
    stopWatching();
    watcher!.stop();
    if (announce) relay.post({ type: "session-changed", reason: signedOutHere ? "signedOut" : "ended" });
    relay.dispose();
    stopNotices();
    stopLiveExit();
    live.dispose();
    transport.dispose();
    stopOnlineFeed();
    sync.dispose();
    await repo.flush().catch(() => undefined);
    if (clearCache) {
      await repo.reset();
      account.clear();
    }
  };

  return { services, end, dispose };
}

/** Whether the notice on screen, about the open note, stays over a new one about note `about`. */
export function keepsShownNotice(shown: Notice | null, about: string, selectedKey: string | null): boolean {
  return shown !== null && selectedKey !== null && shown.key === selectedKey && about !== selectedKey;
}

function summaryStatus(status: SyncStatus) {
  return { phase: status.phase, lastSyncedAt: status.lastSyncedAt, pending: status.pending, error: status.error, stuck: status.stuck };
}
