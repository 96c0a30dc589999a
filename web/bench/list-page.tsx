// The list bench page (built for production): the real sidebar and note list over a note store
// of 10,000 notes of about 2 KB (some pinned, archived, shared, trashed) and one of 1 MiB,
// beside a bare input measured the same way; instrumented for `npm run bench:list`.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import "virtual:design-tokens.css";
import "../src/theme/styles/index.css";
import type { Note } from "../src/api/contract.ts";
import { ServicesProvider } from "../src/session/provider.tsx";
import type { SessionServices } from "../src/session/services.ts";
import { SharePeopleCache } from "../src/session/share-cache.ts";
import { UiStore } from "../src/session/ui-store.ts";
import { ShortcutStore } from "../src/shortcuts/store.ts";
import type { LocalNote } from "../src/store/local-note.ts";
import { NoteStore } from "../src/store/note-store.ts";
import { MemoryNoteRepository } from "../src/store/repository.ts";
import { PreferenceStore } from "../src/theme/preference-store.ts";
import { defaultPreferences } from "../src/theme/preferences.ts";
import { noteSummaries } from "../src/views/library/index.ts";
import { NoteList, searchScan } from "../src/views/list/index.ts";
import { Sidebar } from "../src/views/sidebar/index.ts";
import { noteText } from "./corpus";
import { atFramePhase, measureFrameInterval, paintedOnceShown } from "./key-frames";

const slicedScan = searchScan.slice;
const shippedDefer = searchScan.defer;
const count = Number(new URLSearchParams(location.search).get("count") ?? 10_000);
const day = 86_400_000;
const now = Date.now();

const style = document.createElement("style");
style.textContent = `html, body { margin: 0; height: 100%; } #bare { position: fixed; right: 8px; bottom: 8px; width: 120px; }
  #app { display: flex; height: 760px; width: 900px; } #app .sb { width: 240px; flex: none; } #app .list { width: 360px; flex: none; display: flex; flex-direction: column; }`;
document.head.append(style);
// As the shell sets them on Linux: no sidebar backdrop blur there, which software compositing
// would redraw (tens of milliseconds on the page's own cores) on every change in the sidebar.
document.documentElement.setAttribute("data-platform", "linux");
document.documentElement.setAttribute("data-backdrop", "none");

// Every long task and the longest gap between frames, from a mark on.
let longest = 0;
let longTasks = 0;
let tasks: [number, number][] = [];
let tasksFrom = 0;
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    longTasks++;
    tasks.push([entry.startTime - tasksFrom, entry.duration]);
    longest = Math.max(longest, entry.duration);
  }
}).observe({ type: "longtask", buffered: false });
// Frames are watched only while a pass is measured: a callback in every frame would make the
// page render each one, keys and all.
let lastFrame = performance.now();
let frameGap = 0;
let watching = 0;
const watchFrames = () => {
  const t = performance.now();
  frameGap = Math.max(frameGap, t - lastFrame);
  lastFrame = t;
  watching = requestAnimationFrame(watchFrames);
};
function startWatchingFrames() {
  cancelAnimationFrame(watching);
  lastFrame = performance.now();
  frameGap = 0;
  watching = requestAnimationFrame(watchFrames);
}
function stopWatchingFrames() {
  cancelAnimationFrame(watching);
  watching = 0;
}

const repository = new MemoryNoteRepository();
const store = new NoteStore(repository);
const ui = new UiStore();
const prefs = new PreferenceStore({ ...defaultPreferences });
const shortcuts = new ShortcutStore({ platform: "other", web: true, relay: { on: () => () => {}, post: () => {} } as never, storage: null });
const shares = new SharePeopleCache(async () => []);
const status = { phase: "idle", lastSyncedAt: new Date(now).toISOString(), pending: 0, error: null, problems: 0, stuck: 0 } as const;
const sync = { subscribe: () => () => {}, getStatus: () => status, syncNow: async () => {}, problemOf: () => undefined, stuckNotes: () => [] };
const signedIn = { status: "signedIn" } as const;
const auth = { kind: "dev", subscribe: () => () => {}, getState: () => signedIn };
const services = { repo: store, ui, prefs, shortcuts, shares, sync, auth, info: {} } as unknown as SessionServices;

const iso = (ms: number) => new Date(ms).toISOString();
const serverIdOf = (i: number) => `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
let bigKey = "";

function record(i: number, body: string): LocalNote {
  const shared = i % 17 === 5;
  return {
    key: `n${i}`,
    serverId: serverIdOf(i),
    body,
    pinned: i % 97 === 3,
    archived: i % 13 === 7,
    trashed: i % 101 === 9,
    createdAt: iso(now - 90 * day + i * 1000),
    updatedAt: iso(now - ((i * 7919) % (60 * day))),
    trashedAt: null,
    revision: 1,
    baseBody: body,
    role: shared ? "editor" : "owner",
    ownerName: shared ? "Bo" : "Ada",
    ownerIsYou: !shared,
    sharedWithMe: shared,
    openedAt: null,
    pending: {},
  };
}

let root: Root | null = null;

/** Resolves in a task posted from the first frame where `ready` holds. */
function frameWhere(ready: () => boolean): Promise<number> {
  return new Promise((resolve) => {
    const look = () => {
      if (!ready()) return requestAnimationFrame(look);
      setTimeout(() => resolve(performance.now()), 0);
    };
    requestAnimationFrame(look);
  });
}

const listbox = () => document.querySelector<HTMLElement>("#pane-list [role=listbox]");

// Keystrokes: the keydown's time stamp to the painting of the first frame showing the list for
// the value the key made, measured as the editor benches measure theirs. The frames are watched
// from the keydown on: waiting a task for the new value first put the key one frame later
// whenever a frame came between.
let keySamples: number[] = [];
let keyDone = 0;
let pendingKey: Promise<void> = Promise.resolve();
/** A key whose list has not shown after this many frames has failed the bench. */
const keyFrameLimit = 600;
function watchKeys(target: HTMLInputElement, shown: (value: string) => boolean) {
  let key: { value: string | null } = { value: null };
  target.addEventListener("input", () => (key.value = target.value));
  target.addEventListener("keydown", (event) => {
    const stamp = event.timeStamp;
    const pressed: { value: string | null } = (key = { value: null });
    pendingKey = paintedOnceShown(() => pressed.value !== null && shown(pressed.value), keyFrameLimit).then((t) => {
      if (pressed.value === null || !shown(pressed.value)) {
        console.warn(`the list for ${JSON.stringify(pressed.value)} (${event.key}) did not show within ${keyFrameLimit} frames; it shows ${JSON.stringify(listbox()?.dataset.query)}`);
      }
      keySamples.push(t - stamp);
      keyDone++;
    });
  });
}

const bench = {
  async seed(): Promise<number> {
    for (let i = 0; i < count; i++) await repository.put(record(i, noteText(2000, i + 1)));
    const big = record(count, `# The long one\n\n${noteText(1 << 20, 99)}`);
    bigKey = big.key;
    await repository.put(big);
    await store.load();
    return store.all().length;
  },
  /** Mounts the panes; answers ms to the first frame with rows. */
  async mount(): Promise<number> {
    const start = performance.now();
    longest = 0;
    longTasks = 0;
    tasks = [];
    tasksFrom = start;
    startWatchingFrames();
    root = createRoot(document.getElementById("app")!);
    root.render(
      <ServicesProvider services={services}>
        <Sidebar />
        <NoteList />
      </ServicesProvider>,
    );
    const painted = await frameWhere(() => document.querySelector("#pane-list [role=option]") !== null);
    return painted - start;
  },
  unmount() {
    root?.unmount();
    root = null;
  },
  async settled(): Promise<{ ms: number; longest: number; longTasks: number; frameGap: number; tasks: [number, number][]; counters: typeof noteSummaries.counters }> {
    const start = performance.now();
    await noteSummaries.whenSettled();
    await frameWhere(() => true);
    stopWatchingFrames();
    return { ms: performance.now() - start, longest, longTasks, frameGap, tasks: [...tasks], counters: { ...noteSummaries.counters } };
  },
  resetCounters() {
    noteSummaries.resetCounters();
    longest = 0;
    longTasks = 0;
    tasks = [];
    tasksFrom = performance.now();
    startWatchingFrames();
  },
  /** A pull that brings every note again in a new record with its body unchanged, in pages,
   *  each page written in one batch as the sync engine writes it. */
  async pull(): Promise<void> {
    const notes = store.all();
    for (let at = 0; at < notes.length; at += 100) {
      store.batch(() => {
        for (const note of notes.slice(at, at + 100)) {
          const server: Note = {
            id: note.serverId!,
            ownerId: "3e9c7f4b-5a6d-4c8e-bfa0-2b3c4d5e6f7b",
            owner: { name: note.ownerName, isYou: note.ownerIsYou },
            title: "t",
            body: note.body,
            tags: [],
            pinned: note.pinned,
            archived: note.archived,
            trashed: note.trashed,
            archivedAt: null,
            trashedAt: note.trashedAt,
            createdAt: note.createdAt,
            updatedAt: note.updatedAt,
            revision: (note.revision ?? 0) + 1,
            contentHash: "h",
            role: note.role,
          };
          store.serverUpsert(server);
        }
      });
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  },
  edit(which: "small" | "big") {
    const key = which === "big" ? bigKey : "n42";
    store.editBody(key, `${store.get(key)!.body} typed`);
  },
  watchSearch() {
    const field = document.querySelector<HTMLInputElement>("#pane-list input[type=search]")!;
    watchKeys(field, (value) => listbox()?.dataset.query === value);
    watchKeys(document.getElementById("bare") as HTMLInputElement, () => true);
  },
  /** The search scan in slices (as shipped) or whole in one task, for a comparison in one run. */
  sliceSearch(on: boolean) {
    searchScan.slice = on ? slicedScan : undefined;
  },
  /** The rows in a render of their own after the field's (deferred) or in the key's render. */
  deferSearch(on: boolean) {
    searchScan.defer = on;
  },
  measureFrameInterval,
  atFramePhase,
  keysTaken: async (n: number) => {
    while (keyDone < n) await pendingKey;
  },
  /** Empties the search between turns as its Clear button does. Playwright's fill presses a
   *  Delete the list did not always take (it went on showing the last query). */
  async clearSearch(): Promise<void> {
    ui.dispatch({ type: "clearSearch" });
    await frameWhere(() => listbox()?.dataset.query === "");
  },
  /** The samples so far, once the last key has shown: a key still pending would count among
   *  the next turn's keys and let them overlap. */
  async takeKeySamples() {
    await pendingKey;
    const taken = keySamples;
    keySamples = [];
    keyDone = 0;
    return taken;
  },
  /** A click on a sidebar row to the first frame showing that library's list. */
  async switchLibrary(label: string): Promise<number> {
    const row = [...document.querySelectorAll<HTMLElement>("#pane-sidebar nav .row")].find((r) => r.querySelector(".lb")?.textContent === label)!;
    let stamp = 0;
    row.addEventListener("click", (event) => (stamp = event.timeStamp), { once: true, capture: true });
    row.click();
    const t = await frameWhere(() => document.querySelector("#pane-list")?.getAttribute("aria-label") === `${label} list`);
    return t - stamp;
  },
  async sort(to: "modified" | "created" | "title"): Promise<number> {
    const start = performance.now();
    const before = listbox()?.querySelector("[role=option]")?.id;
    flushSync(() => prefs.set({ noteSort: to }));
    const t = await frameWhere(() => listbox()?.querySelector("[role=option]")?.id !== before);
    return t - start;
  },
  /** After End: the last row selected, mounted and in view as the active descendant. */
  endShown(): boolean {
    const box = listbox();
    const id = box?.getAttribute("aria-activedescendant");
    const row = id ? document.getElementById(id) : null;
    if (!box || !row || row.getAttribute("aria-posinset") !== row.getAttribute("aria-setsize")) return false;
    const outer = box.getBoundingClientRect();
    const inner = row.getBoundingClientRect();
    return inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
  },
  async pressEnd(): Promise<number> {
    const box = listbox()!;
    let stamp = 0;
    box.addEventListener("keydown", (event) => (stamp = event.timeStamp), { once: true, capture: true });
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true, cancelable: true }));
    const t = await frameWhere(() => bench.endShown());
    return t - stamp;
  },
  shippedDefer,
  dom: () => ({ rows: document.querySelectorAll("#pane-list [role=option]").length, nodes: document.getElementsByTagName("*").length }),
  counters: () => ({ ...noteSummaries.counters }),
};

declare global {
  interface Window {
    listBench: typeof bench;
  }
}
window.listBench = bench;
