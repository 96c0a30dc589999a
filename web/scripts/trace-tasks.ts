// Reading a Chromium trace for the benchmarks' profile runs: the main thread's long tasks
// with what ran inside them, and what ran between a key and the frame that showed it.

interface TraceEvent {
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  ph: string;
  name: string;
  cat: string;
  args?: { name?: string; data?: Record<string, unknown> };
}

const shortUrl = (url: string) => url.replace(/^.*\/(src|node_modules|assets)\//, "$1/");

function label(event: TraceEvent): string {
  const data = event.args?.data ?? {};
  const fn = typeof data.functionName === "string" && data.functionName ? ` ${data.functionName}` : "";
  const url = typeof data.url === "string" && data.url ? ` ${shortUrl(data.url)}:${Number(data.lineNumber ?? 0) + 1}` : "";
  const type = typeof data.type === "string" ? ` (${data.type})` : "";
  return `${event.name}${type}${fn}${url}`;
}

function mainThread(events: TraceEvent[]): TraceEvent[] {
  const names = new Map<string, string>();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name") names.set(`${e.pid}:${e.tid}`, e.args?.name ?? "");
  const complete = events.filter((e) => e.ph === "X" && typeof e.dur === "number");
  const load = new Map<string, number>();
  for (const e of complete) {
    const thread = `${e.pid}:${e.tid}`;
    if (names.get(thread) === "CrRendererMain") load.set(thread, (load.get(thread) ?? 0) + e.dur!);
  }
  const main = [...load].sort((a, b) => b[1] - a[1])[0]?.[0];
  return complete.filter((e) => `${e.pid}:${e.tid}` === main).sort((a, b) => a.ts - b.ts || b.dur! - a.dur!);
}

/** Top-level tasks of the thread with the events inside each. */
function tasksOf(onMain: TraceEvent[]): { task: TraceEvent; inside: TraceEvent[] }[] {
  const out: { task: TraceEvent; inside: TraceEvent[] }[] = [];
  for (const e of onMain) {
    const last = out.at(-1);
    if (last && e.ts < last.task.ts + last.task.dur!) last.inside.push(e);
    else out.push({ task: e, inside: [] });
  }
  return out;
}

/** What a task mostly did: its longest event below the task wrappers, or its own name. */
function gist(entry: { task: TraceEvent; inside: TraceEvent[] }): string {
  const wrappers = new Set(["ThreadControllerImpl::RunTask", "RunTask", "v8.callFunction", "Receive mojo message"]);
  const notable = entry.inside.filter((e) => !wrappers.has(e.name) && (e.name === "FunctionCall" || e.name.includes("GC") || e.name === "EventDispatch" || e.name === "FireAnimationFrame" || e.name === "TimerFire" || e.name === "FireIdleCallback" || e.name === "RunMicrotasks" || e.name === "Layout" || e.name === "Paint" || e.name === "Commit"));
  const pick = notable.filter((e) => e.name === "FunctionCall" || e.name.includes("GC")).sort((a, b) => b.dur! - a.dur!)[0] ?? notable.sort((a, b) => b.dur! - a.dur!)[0];
  return pick ? label(pick) : entry.task.name;
}

/**
 * For each key pressed, the time from its keydown to the end of the next frame, and for the
 * slow ones the other tasks that ran in between: what lands between a key and its frame.
 */
export function printKeyFrames(events: TraceEvent[], slowMs: number, verbose = false): void {
  const tasks = tasksOf(mainThread(events));
  const isKey = (t: { inside: TraceEvent[] }) => t.inside.some((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown");
  const isFrame = (t: { inside: TraceEvent[] }) => t.inside.some((e) => e.name === "FireAnimationFrame");
  const between = new Map<string, { count: number; ms: number }>();
  // Where every key's time to its frame went, summed over the keys.
  const parts = new Map<string, number>();
  const add = (name: string, ms: number) => parts.set(name, (parts.get(name) ?? 0) + ms);
  const frameParts = ["FireAnimationFrame", "UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit"];
  let keys = 0;
  let slow = 0;
  for (let i = 0; i < tasks.length; i++) {
    if (!isKey(tasks[i]!)) continue;
    keys++;
    let j = i + 1;
    while (j < tasks.length && !isFrame(tasks[j]!)) j++;
    if (j >= tasks.length) break;
    const frame = tasks[j]!.task;
    const ms = (frame.ts + frame.dur! - tasks[i]!.task.ts) / 1000;
    add("total", ms);
    add("key task", tasks[i]!.task.dur! / 1000);
    let busy = tasks[i]!.task.dur! + frame.dur!;
    for (const other of tasks.slice(i + 1, j)) {
      add("other tasks", other.task.dur! / 1000);
      busy += other.task.dur!;
    }
    for (const name of frameParts) {
      const top = tasks[j]!.inside.filter((e) => e.name === name);
      // Nested events of one name (a paint inside a paint) count once.
      let end = -1;
      for (const e of top) {
        if (e.ts < end) continue;
        end = e.ts + e.dur!;
        add(`frame: ${name}`, e.dur! / 1000);
      }
    }
    add("frame task", frame.dur! / 1000);
    add("waiting (no task)", ms - busy / 1000);
    if (ms < slowMs) continue;
    slow++;
    const line = [`key ${(tasks[i]!.task.dur! / 1000).toFixed(1)}`];
    for (const other of tasks.slice(i + 1, j)) {
      if (other.task.dur! < 500) continue;
      const name = gist(other);
      line.push(`${name} ${(other.task.dur! / 1000).toFixed(1)}`);
      const seen = between.get(name) ?? { count: 0, ms: 0 };
      seen.count++;
      seen.ms += other.task.dur! / 1000;
      between.set(name, seen);
    }
    line.push(`frame ${(frame.dur! / 1000).toFixed(1)}`);
    if (verbose) console.log(`${ms.toFixed(1).padStart(7)} ms: ${line.join(" | ")}`);
  }
  console.log(`mean per key from keydown to the end of its frame (${keys} keys):`);
  for (const [name, ms] of parts) console.log(`${(ms / Math.max(1, keys)).toFixed(2).padStart(8)} ms  ${name}`);
  console.log(`${slow} of ${keys} keys took ${slowMs} ms or more to their frame; tasks between key and frame in those:`);
  for (const [name, seen] of [...between].sort((a, b) => b[1].ms - a[1].ms).slice(0, 15)) console.log(`${seen.ms.toFixed(1).padStart(8)} ms  ${String(seen.count).padStart(4)}×  ${name}`);
}

/** The trace time (µs) of the page's `performance.mark(name)`, or null. */
export function markTime(events: TraceEvent[], name: string): number | null {
  return events.find((e) => e.name === name && e.cat.includes("blink.user_timing"))?.ts ?? null;
}

/**
 * Prints every main-thread task longer than `minMs`, with its parts of 1 ms or more, three
 * levels deep; with `only`, just the tasks whose start (trace time, µs) it accepts.
 */
export function printLongTasks(events: TraceEvent[], minMs: number, only?: (ts: number) => boolean): void {
  const onMain = mainThread(events);
  const start = onMain[0]?.ts ?? 0;
  let shown = 0;
  for (const { task, inside } of tasksOf(onMain)) {
    if (task.dur! / 1000 < minMs || (only && !only(task.ts))) continue;
    shown++;
    console.log(`task at ${((task.ts - start) / 1000).toFixed(0)} ms: ${(task.dur! / 1000).toFixed(1)} ms`);
    const print = (depth: number, within: TraceEvent[]) => {
      if (depth > 4) return;
      // Direct children: events not inside another event of the list.
      let end = -1;
      for (const child of within) {
        if (child.ts < end) continue;
        end = child.ts + child.dur!;
        if (child.dur! < 1000) continue;
        console.log(`${"  ".repeat(depth)}${(child.dur! / 1000).toFixed(1).padStart(6)} ms  ${label(child)}`);
        print(depth + 1, within.filter((e) => e !== child && e.ts >= child.ts && e.ts + e.dur! <= child.ts + child.dur!));
      }
    };
    print(1, inside);
  }
  if (shown === 0) console.log("(none)");
}
