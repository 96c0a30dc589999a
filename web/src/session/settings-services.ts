// What every Settings pane reads: in the main window a view of the session services, in the
// Settings window the window's own record.
import type { ApiClient } from "../api/client.ts";
import type { AuthService } from "../auth/auth-service.ts";
import type { AppInfo } from "../shell/bindings.ts";
import type { ShortcutStore } from "../shortcuts/store.ts";
import type { NoteStore } from "../store/note-store.ts";
import type { SyncEngine, SyncStatus } from "../sync/sync-engine.ts";
import type { PreferenceStore } from "../theme/preference-store.ts";
import type { AccountStore } from "./account-store.ts";
import type { ExportResult } from "./export-archive.ts";
import type { SessionServices } from "./services.ts";
import type { UiStore } from "./ui-store.ts";

export interface SyncSummary {
  /** `stuck` (of the pending, those the server refused) is absent from a window that does not tell it. */
  readonly status: Pick<SyncStatus, "phase" | "lastSyncedAt" | "pending" | "error"> & { readonly stuck?: number };
  readonly notesOnDevice: number;
}

export interface SyncSummarySource {
  subscribe(listener: () => void): () => void;
  get(): SyncSummary | null;
  syncNow(): void;
}

export interface SettingsServices {
  readonly info: AppInfo;
  readonly api: ApiClient;
  readonly auth: AuthService;
  readonly prefs: PreferenceStore;
  readonly shortcuts: ShortcutStore;
  readonly account: AccountStore;
  readonly ui: UiStore;
  readonly openExternal: (url: string) => Promise<boolean>;
  readonly copyText: SessionServices["copyText"];
  readonly inWindow: boolean;
  readonly accountInApp: boolean;
  /** The export's result, or null when another window runs it. */
  readonly exportNotes: () => Promise<ExportResult | null>;
  readonly syncSummary: SyncSummarySource;
}

/** A live summary of the sync engine and the note store; the same object while nothing changed. */
export function liveSyncSummary(sync: Pick<SyncEngine, "subscribe" | "getStatus" | "syncNow">, repo: Pick<NoteStore, "subscribe" | "getSnapshot">): SyncSummarySource {
  let last: { status: SyncStatus; count: number; summary: SyncSummary } | null = null;
  return {
    subscribe(listener) {
      const a = sync.subscribe(listener);
      const b = repo.subscribe(listener);
      return () => {
        a();
        b();
      };
    },
    get() {
      const status = sync.getStatus();
      const count = repo.getSnapshot().notes.length;
      if (!last || last.status !== status || last.count !== count) last = { status, count, summary: { status, notesOnDevice: count } };
      return last.summary;
    },
    syncNow() {
      void sync.syncNow();
    },
  };
}

export function toSettingsServices(services: SessionServices): SettingsServices {
  return {
    info: services.info,
    api: services.api,
    auth: services.auth,
    prefs: services.prefs,
    shortcuts: services.shortcuts,
    account: services.account,
    ui: services.ui,
    openExternal: services.openExternal,
    copyText: services.copyText,
    inWindow: false,
    accountInApp: services.auth.kind === "dev",
    // The archive writer comes with the signed-in app's scripts, not the windows' start-up ones.
    exportNotes: () => import("./export-archive.ts").then(({ exportNotes }) => exportNotes(services)),
    syncSummary: liveSyncSummary(services.sync, services.repo),
  };
}
