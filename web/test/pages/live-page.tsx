// One window of a live note, wired as the session services wire it: the real store (this page's
// IndexedDB), API client, sync engine, collaboration transport, live session, agent-edit watcher
// and its notice, and an editor bound to the shared text.
import { isolateHistory } from "@codemirror/commands";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { createRoot } from "react-dom/client";
import { createApiClient } from "../../src/api/client.ts";
import { AgentEditNotice } from "../../src/collab/agent-edit-notice.tsx";
import { AgentEditWatcher, type AgentEditEvent } from "../../src/collab/agent-edit-watcher.ts";
import { liveEditorExtensions } from "../../src/collab/live-editor.ts";
import { LiveSessionController } from "../../src/collab/live-session.ts";
import { LiveTransport } from "../../src/collab/live-transport.ts";
import { NoteStore, openNoteRepository } from "../../src/store/index.ts";
import { SyncEngine } from "../../src/sync/index.ts";

const info: string[] = [];
const reviews: string[] = [];
let view: EditorView | null = null;
let live: LiveSessionController;
let store: NoteStore;
let engine: SyncEngine;
let boundSession = -1;
const root = createRoot(document.getElementById("notice")!);

function showNotice(event: AgentEditEvent | null, api: ReturnType<typeof createApiClient>) {
  if (!event) return root.render(null);
  root.render(
    <AgentEditNotice
      notice={event}
      onDone={() => showNotice(null, api)}
      actions={{
        restoreVersion: (serverId, versionId) => api.restoreVersion(serverId, versionId),
        syncNow: () => void engine.syncNow(),
        onInfo: (text) => info.push(text),
        onReview: (n) => reviews.push(n.versionId),
      }}
    />,
  );
}

/** Rebuilds the editor whenever a live session starts or ends. */
function bind() {
  const state = live.getState();
  if (state.session === boundSession) return;
  boundSession = state.session;
  view?.destroy();
  view = null;
  const binding = live.binding();
  if (!binding) return;
  view = new EditorView({
    parent: document.getElementById("editor")!,
    state: EditorState.create({ doc: binding.ytext.toString(), extensions: [liveEditorExtensions(binding)] }),
  });
}

declare global {
  interface Window {
    live: {
      setup(baseUrl: string, token: string, me: { id: string; name: string }, device: string): Promise<void>;
      open(serverId: string): Promise<void>;
      state(): unknown;
      text(): string;
      storeBody(serverId: string): { body: string; pending: boolean } | null;
      focusEnd(): void;
      isolatedInsert(text: string): void;
      info(): string[];
      reviews(): string[];
      sync(): Promise<void>;
    };
    ready: boolean;
  }
}

window.live = {
  async setup(baseUrl, token, me, device) {
    store = new NoteStore(openNoteRepository(baseUrl, me.id));
    await store.load();
    const api = createApiClient({ baseUrl, getToken: async () => token, deviceId: device });
    engine = new SyncEngine(api, store, {});
    const transport = new LiveTransport({ apiBaseUrl: baseUrl, getToken: async () => token });
    const watcher = new AgentEditWatcher({
      latestActivity: async (id) => (await api.listActivity(id, 10)).items,
      latestVersions: async (id) => (await api.listVersions(id, undefined, 5)).items,
      me: () => me.id,
      onAgentEdit: (event) => {
        if (live.getState().key === event.key) showNotice(event, api);
      },
      debounceMs: 300,
    });
    live = new LiveSessionController({
      transport,
      store,
      online: () => !["offline", "signedOut"].includes(engine.getStatus().phase),
      subscribeOnline: engine.subscribe,
      me: () => me,
      appearance: () => "light",
      onReleasedPending: () => void engine.syncNow(),
      onConnectionLost: () => void engine.syncNow(),
      onNotice: (text) => info.push(text),
      onRemoteText: (_key, humanActive) => watcher.remoteText(humanActive),
    });
    // The session services' exit step, after the controller's own mirror at page exit.
    window.addEventListener("pagehide", () => store.exitStep());
    live.subscribe(() => {
      const s = live.getState();
      const note = s.key ? store.get(s.key) : undefined;
      if (s.mode === "live" && note?.serverId) watcher.watch(note.key, note.serverId);
      else watcher.stop();
      bind();
    });
  },
  async open(serverId) {
    await engine.syncNow();
    const note = store.byServerId(serverId);
    if (!note) throw new Error(`no note ${serverId}`);
    live.focus(note.key);
  },
  state: () => live.getState(),
  text: () => view?.state.doc.toString() ?? "",
  storeBody(serverId) {
    const note = store.byServerId(serverId);
    return note ? { body: note.body, pending: note.pending.body === true } : null;
  },
  focusEnd() {
    view!.focus();
    view!.dispatch({ selection: { anchor: view!.state.doc.length } });
  },
  isolatedInsert(text) {
    const at = view!.state.selection.main.head;
    view!.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, annotations: isolateHistory.of("full") });
  },
  info: () => info,
  reviews: () => reviews,
  sync: () => engine.syncNow(),
};
window.ready = true;
