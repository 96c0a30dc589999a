// Start-up and memory of the app against the bare WebKitGTK window, inside a desktop session:
//
//   testing/shell/session.sh node bench/startup/run.mjs [runs]      (default 7 runs each)
//
// The programs alternate after one discarded warm-up each, left running until idle. Each run
// stamps T_EXEC_US just before exec; both programs print "startup first_screen_us=N" on their first screen (the app
// through ORVU_STARTUP_PROBE=1, with its earlier steps as "startup mark orvu:STEP=N", and the
// shell's own steps as "startup mark shell:STEP=N"). The signed-out case is split into the main
// window made, the setup step done, the entry page asked for, the page asking to be shown,
// app_info and the sign-in read.
// Two cases of the app: signed out (the sign-in screen), and signed in with 10,000 notes on the
// device (a local peer holds them; one automated run first syncs them all in), split into
// app_info, sign-in read, store loaded, services ready and first screen. Printed: median and p90
// of each for each program and as ratios to the bare window's first screen; then Pss
// (smaps_rollup) and VmHWM sums of each program's process tree after 10 s idle (idle: a second
// in which the tree used under 5% of a core; also read 10 s after the first screen), the signed-in app
// against the bare program holding the bundle and the notes' bytes (and against that program
// with compositing turned off as well, as the app's web views are), and each one's Pss split by
// process (the program, its web and network processes) into anonymous, file-backed and shared
// memory.
//
// ORVU_BINARY and ORVU_BARE_BINARY name the executables (default: build/src/orvu and
// build/bench/startup/orvu-startup-bare); ORVU_WEB_DIST the built web app (build/web-dist);
// ORVU_BENCH_NOTES the number of notes (default 10000); ORVU_BENCH_MEMORY_RUNS the readings of
// each memory case (default 3, the median shown; 0 for the times alone); ORVU_BENCH_SMAPS=1 also prints each process's
// largest mappings; ORVU_BENCH_CASES=signed-in runs only the bare window and the signed-in app
// (with the bare window holding the notes' bytes for memory). The signed-in app is also given
// pair by pair against the bare window (run i of one beside run i of the other): its first
// screen, its private memory (Private_Clean + Private_Dirty) 10 s after the first screen, and
// the CPU time of each program's processes in those 10 s.
import { spawn } from "node:child_process";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const root = path.resolve(import.meta.dirname, "../..");
const runs = Number(process.argv[2] ?? 7);
const app = process.env.ORVU_BINARY ?? path.join(root, "build/src/orvu");
const bare = process.env.ORVU_BARE_BINARY ?? path.join(root, "build/bench/startup/orvu-startup-bare");
const dist = process.env.ORVU_WEB_DIST ?? path.join(root, "build/web-dist");
const noteCount = Number(process.env.ORVU_BENCH_NOTES ?? 10_000);
const memoryRuns = Number(process.env.ORVU_BENCH_MEMORY_RUNS ?? 3);
const appId = "app.orvunotes.desktop";

// The bytes the app's index.html loads at start: its scripts and stylesheets.
function startupBytes() {
  const html = readFileSync(path.join(dist, "index.html"), "utf8");
  let total = 0;
  for (const [, ref] of html.matchAll(/(?:src|href)="\/?(assets\/[^"]+\.(?:js|css))"/g)) total += statSync(path.join(dist, ref)).size;
  return total;
}

const nowUs = () => Math.round((performance.timeOrigin + performance.now()) * 1000);

function children(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all;
}

function kib(file, key) {
  try {
    const m = readFileSync(file, "utf8").match(new RegExp(`^${key}:\\s+(\\d+) kB`, "m"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// The process's kind: the program itself, or WebKit's web or network process.
function kind(pid, root) {
  if (pid === root) return "ui";
  try {
    const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    return comm.includes("WebProcess") || comm.includes("WebKitWeb") ? "web" : comm.includes("Network") ? "network" : comm;
  } catch {
    return "?";
  }
}

// The largest mappings of a process by Pss, anonymous ones grouped by their size class.
function topMappings(pid, count = 6) {
  const sums = new Map();
  let name = "";
  let text = "";
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return [];
  }
  for (const line of text.split("\n")) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      const [from, to] = line.split(" ")[0].split("-").map((h) => parseInt(h, 16));
      name = head[1] || `[anon ${(to - from) >= 64 << 20 ? "≥64 MiB" : (to - from) >= 1 << 20 ? "1–64 MiB" : "<1 MiB"}]`;
      continue;
    }
    const m = line.match(/^Pss:\s+(\d+) kB/);
    if (m) sums.set(name, (sums.get(name) ?? 0) + Number(m[1]));
  }
  return [...sums].sort((a, b) => b[1] - a[1]).slice(0, count);
}

function memory(pid) {
  let pss = 0;
  let hwm = 0;
  let priv = 0;
  const byKind = {};
  const pids = tree(pid);
  for (const p of pids) {
    const rollup = `/proc/${p}/smaps_rollup`;
    const k = kib(rollup, "Pss");
    pss += k;
    hwm += kib(`/proc/${p}/status`, "VmHWM");
    priv += kib(rollup, "Private_Clean") + kib(rollup, "Private_Dirty");
    const name = kind(p, pid);
    const sums = (byKind[name] ??= { pss: 0, anon: 0, file: 0, shmem: 0 });
    sums.pss += k;
    sums.anon += kib(rollup, "Pss_Anon");
    sums.file += kib(rollup, "Pss_File");
    sums.shmem += kib(rollup, "Pss_Shmem");
    if (process.env.ORVU_BENCH_SMAPS) sums.top = [...(sums.top ?? []), ...topMappings(p)];
  }
  return { pss, hwm, priv, processes: pids.length, byKind };
}

// The CPU time the process tree has used so far, in clock ticks (user and system).
function cpuTicks(pid) {
  let ticks = 0;
  for (const p of tree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

// Idle is a whole second in which the program's processes used under 5% of one core: the
// work a start leaves behind (a first sync, summarising 10,000 notes) is done. Resolves with
// the milliseconds from the call to the start of that second (at most `limitMs`).
async function idleFrom(pid, limitMs = 60_000) {
  const hz = 100;
  const started = Date.now();
  let last = cpuTicks(pid);
  let since = started;
  for (;;) {
    await sleep(1000);
    const now = cpuTicks(pid);
    if (now - last < hz * 0.05 || Date.now() - started >= limitMs) return since - started;
    last = now;
    since = Date.now();
  }
}

const settleMs = 6_000;

async function once(label, binary, args, { measureMemory = false, settle = false, env: extra = {} } = {}) {
  const env = { ...process.env, ...extra, ORVU_STARTUP_PROBE: "1" };
  env.T_EXEC_US = String(nowUs());
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const result = await new Promise((resolve, reject) => {
    let out = "";
    const marks = {};
    const timer = setTimeout(() => reject(new Error(`${label}: no first screen in 60 s\n${stderr.slice(-2000)}`)), 60_000);
    child.stdout.on("data", (d) => {
      out += d;
      for (const [, name, us] of out.matchAll(/^startup mark (\S+)=(-?\d+)$/gm)) marks[name] = Number(us);
      const m = out.match(/^startup first_screen_us=(\d+)$/m);
      if (m) {
        clearTimeout(timer);
        resolve({ firstScreenUs: Number(m[1]), marks });
      }
    });
    child.on("exit", (code) => reject(new Error(`${label} exited (${code}) before its first screen\n${stderr.slice(-2000)}`)));
  });
  // A warm-up runs until idle, and for some seconds at least: a start stopped at its first
  // screen would not leave behind what a real first start does (the font families found
  // missing, looked for once the first screen is up, say).
  if (settle) await Promise.all([idleFrom(child.pid, 30_000), sleep(settleMs)]);
  if (measureMemory) {
    // Two readings: 10 s after the first screen, and after 10 s idle (which comes later).
    const shown = Date.now();
    const ticksAtShown = cpuTicks(child.pid);
    const idle = idleFrom(child.pid);
    await sleep(10_000);
    result.afterFirstScreen = memory(child.pid);
    result.cpuAfterFirstScreenS = (cpuTicks(child.pid) - ticksAtShown) / 100;
    result.idleAfterMs = await idle;
    await sleep(Math.max(0, shown + result.idleAfterMs + 10_000 - Date.now()));
    result.memory = memory(child.pid);
  }
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
  await exited;
  clearTimeout(timer);
  await singleInstanceNameReleased();
  return result;
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9) };
}

// The bus may take a moment to drop the name of a shell that has just ended; a start before that
// would be handed over to the ended instance as a second launch.
async function singleInstanceNameReleased() {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const out = execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", `${appId}.SingleInstance`], { encoding: "utf8" });
    if (out.includes("false")) return;
    if (Date.now() > deadline) throw new Error("the single-instance name stayed taken");
    await sleep(50);
  }
}

// The signed-in case: its own configuration and data folders (settings.json naming the peer,
// the web view's database), Ada's session in the keyring, the peer holding her notes, and one
// automated run that waits until all of them are in the device's database.
async function prepareSignedIn() {
  process.env.ORVU_SOURCE_DIR ??= root;
  const { startPeerProcess } = await import("../../testing/shell/peer-process.mjs");
  const { startShell } = await import("../../testing/shell/webdriver.mjs");
  const peer = await startPeerProcess(["--no-dev"]);
  try {
    return await seedDevice(peer, startShell);
  } catch (error) {
    await peer.stop();
    throw error;
  }
}

async function seedDevice(peer, startShell) {
  await peer.control("seed", { count: noteCount, seed: 7, user: "ada" });
  const { notes } = await peer.control("notes");
  const noteBytes = notes.reduce((n, note) => n + Buffer.byteLength(note.body), 0);
  const base = path.join(process.env.ORVU_SESSION_DIR ?? os.tmpdir(), "signed-in");
  const env = { XDG_CONFIG_HOME: path.join(base, "config"), XDG_DATA_HOME: path.join(base, "data"), XDG_CACHE_HOME: path.join(base, "cache") };
  const apiBaseUrl = `${peer.url}/`;
  mkdirSync(path.join(env.XDG_CONFIG_HOME, appId), { recursive: true });
  writeFileSync(path.join(env.XDG_CONFIG_HOME, appId, "settings.json"), JSON.stringify({ apiBaseUrl }));
  const session = JSON.stringify({ accessToken: "ada-token", refreshToken: null, expiresAt: null });
  const stored = spawnSync("secret-tool", ["store", "--label=Orvu session", "service", appId, "username", `session@${apiBaseUrl}`], { input: session, encoding: "utf8" });
  if (stored.status !== 0) throw new Error(`secret-tool store failed: ${stored.stderr}`);

  const started = Date.now();
  const shell = await startShell({ binary: app, env });
  try {
    // Every note written to the device's database, not only shown.
    const count = () => shell.executeAsync(`(async () => {
      let n = 0;
      for (const { name } of await indexedDB.databases()) {
        const db = await new Promise((res, rej) => { const r = indexedDB.open(name); r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
        if (db.objectStoreNames.contains("notes")) n += await new Promise((res) => { const c = db.transaction("notes").objectStore("notes").count(); c.onsuccess = () => res(c.result); c.onerror = () => res(0); });
        db.close();
      }
      return n;
    })().then(done, () => done(0))`);
    const deadline = Date.now() + 40 * 60_000;
    let said = Date.now();
    for (;;) {
      const n = await count().catch(() => 0);
      if (n >= noteCount) break;
      if (Date.now() > deadline) throw new Error(`only ${n} of ${noteCount} notes reached the device`);
      if (Date.now() - said > 60_000) {
        said = Date.now();
        console.log(`  … ${n} of ${noteCount} notes on the device after ${((Date.now() - started) / 1000).toFixed(0)} s`);
      }
      await sleep(2000);
    }
  } finally {
    await shell.stop();
  }
  await singleInstanceNameReleased();
  console.log(`signed in: ${noteCount} notes (${noteBytes} bytes of text) synced to the device in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  return { env, noteBytes, stop: () => peer.stop() };
}

// The shell's own steps (printed by its probe as "shell:" marks) and the page's.
const shellSteps = [
  ["window made", "shell:window:main"],
  ["setup done", "shell:setup"],
  ["entry page asked for", "shell:first-asset"],
  ["page asks to be shown", "shell:call:plugin:window|show"],
];
const signedOutSteps = [...shellSteps, ["app_info", "orvu:app-info"], ["sign-in read", "orvu:sign-in-read"]];
const signedInSteps = [
  ["app_info", "orvu:app-info"],
  ["sign-in read", "orvu:sign-in-read"],
  ["store loaded", "orvu:store-loaded"],
  ["services ready", "orvu:services-ready"],
];

const bytes = startupBytes();
const signedIn = await prepareSignedIn();
const signedInOnly = process.env.ORVU_BENCH_CASES === "signed-in";
const signedInProgram = { label: `app (signed in, ${noteCount} notes)`, binary: app, args: [], env: signedIn.env, steps: signedInSteps };
const programs = [
  { label: "bare", binary: bare, args: [String(bytes)] },
  ...(signedInOnly ? [] : [{ label: "app (signed out)", binary: app, args: [], steps: signedOutSteps }]),
  signedInProgram,
];
console.log(`load: ${os.loadavg().map((l) => l.toFixed(2)).join(" ")} on ${os.cpus().length} cores`);
console.log(`start-up bytes (scripts + stylesheets): ${bytes}; runs: ${runs} each after one warm-up`);
try {
  for (const p of programs) await once(p.label, p.binary, p.args, { env: p.env, settle: true });
  const times = Object.fromEntries(programs.map((p) => [p.label, { first: [], steps: Object.fromEntries((p.steps ?? []).map(([s]) => [s, []])) }]));
  for (let i = 0; i < runs; i++) {
    for (const p of programs) {
      const r = await once(p.label, p.binary, p.args, { env: p.env });
      const t = times[p.label];
      t.first.push(r.firstScreenUs / 1000);
      if (p.steps) {
        for (const [step, mark] of p.steps) {
          // A build from before a step was stamped leaves it out.
          if (r.marks[mark] !== undefined) t.steps[step].push(r.marks[mark] / 1000);
        }
      }
    }
  }
  const base = summary(times.bare.first);
  const line = (label, values) => {
    const s = summary(values);
    return `${label}: median ${s.median.toFixed(1)} ms (${(s.median / base.median).toFixed(2)}×), p90 ${s.p90.toFixed(1)} ms (${(s.p90 / base.p90).toFixed(2)}×)`;
  };
  console.log("exec → first screen, ratios to the bare window's first screen:");
  for (const p of programs) {
    if (p.steps) {
      for (const [step] of p.steps) if (times[p.label].steps[step].length > 0) console.log(`  ${p.label} ${step}: ${line("exec →", times[p.label].steps[step])}`);
    }
    console.log(`  ${p.label} first screen: ${line("exec →", times[p.label].first)}`);
  }
  // Run i of each program came one after the other: their ratio is one pair.
  const pairs = times[signedInProgram.label].first.map((ms, i) => ms / times.bare.first[i]).sort((a, b) => a - b);
  console.log(`  ${signedInProgram.label} first screen, pair by pair against the bare window: median ${quantile(pairs, 0.5).toFixed(2)}×, `
    + `spread ${pairs[0].toFixed(2)}–${pairs[pairs.length - 1].toFixed(2)}× (${pairs.map((r) => r.toFixed(2)).join(", ")})`);
  console.log(`load: ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);

  // ORVU_BENCH_MEMORY_RUNS=0: the times alone.
  memory: {
  if (memoryRuns === 0) break memory;
  const notesFloor = { label: "bare + notes' bytes", binary: bare, args: [String(bytes), String(signedIn.noteBytes)] };
  const memoryCases = signedInOnly ? [notesFloor, { ...signedInProgram, against: notesFloor.label }] : [
    { label: "bare", binary: bare, args: [String(bytes)] },
    { label: "app (signed out)", binary: app, args: [], against: "bare" },
    notesFloor,
    { ...signedInProgram, against: notesFloor.label },
    // The app paints its pages without composited layers; the same floor without them too.
    { label: "bare + notes' bytes, not composited", binary: bare, args: [String(bytes), String(signedIn.noteBytes)], env: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } },
  ];
  // The web process's heap is given back at its own pace, so one reading can be 10% off
  // another: each case is read `memoryRuns` times, alternating, and its median run is shown.
  const readings = Object.fromEntries(memoryCases.map((c) => [c.label, []]));
  for (let i = 0; i < memoryRuns; i++) {
    for (const c of memoryCases) readings[c.label].push(await once(c.label, c.binary, c.args, { env: c.env, measureMemory: true }));
  }
  const medianBy = (list, value) => [...list].sort((a, b) => value(a) - value(b))[Math.floor((list.length - 1) / 2)];
  const mem = {};
  const early = {};
  const idleAt = {};
  for (const c of memoryCases) {
    mem[c.label] = medianBy(readings[c.label], (r) => r.memory.pss).memory;
    early[c.label] = medianBy(readings[c.label], (r) => r.afterFirstScreen.pss).afterFirstScreen;
    idleAt[c.label] = medianBy(readings[c.label], (r) => r.idleAfterMs).idleAfterMs;
  }
  const signedInCase = memoryCases.find((c) => c.label === signedInProgram.label);
  console.log(`memory runs: ${memoryRuns} each; ${signedInCase.label} after 10 s idle, run by run: ${readings[signedInCase.label]
    .map((r, i) => `${(r.memory.pss / readings[signedInCase.against][i].memory.pss).toFixed(2)}×`).join(", ")}`);
  // Private memory (Private_Clean + Private_Dirty of every process of the tree) 10 s after the
  // first screen, pair by pair against the bare window holding the notes' bytes.
  const privatePairs = readings[signedInCase.label].map((r, i) => r.afterFirstScreen.priv / readings[signedInCase.against][i].afterFirstScreen.priv).sort((a, b) => a - b);
  const mibOf = (k) => (k / 1024).toFixed(1);
  console.log(`private memory 10 s after the first screen: ${signedInCase.label} ${readings[signedInCase.label].map((r) => mibOf(r.afterFirstScreen.priv)).join(", ")} MiB, `
    + `${signedInCase.against} ${readings[signedInCase.against].map((r) => mibOf(r.afterFirstScreen.priv)).join(", ")} MiB; pair by pair median ${quantile(privatePairs, 0.5).toFixed(2)}×, `
    + `spread ${privatePairs[0].toFixed(2)}–${privatePairs[privatePairs.length - 1].toFixed(2)}× (${privatePairs.map((r) => r.toFixed(2)).join(", ")})`);
  console.log(`CPU in the 10 s after the first screen: ${memoryCases.map((c) => `${c.label} ${readings[c.label].map((r) => r.cpuAfterFirstScreenS.toFixed(1)).join(", ")} s`).join("; ")}`);
  console.log(`load: ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  console.log(`idle (under 5% of a core for a second) from the first screen: ${memoryCases.map((c) => `${c.label} ${(idleAt[c.label] / 1000).toFixed(0)} s`).join(", ")}`);
  console.log(`10 s after the first screen, busy or not: ${memoryCases.map((c) => {
    const vs = c.against ? early[c.against] : early[c.label];
    return `${c.label} Pss ${(early[c.label].pss / 1024).toFixed(1)} MiB (${(early[c.label].pss / vs.pss).toFixed(2)}×)`;
  }).join(", ")}`);
  console.log("after 10 s idle:");
  const strict = mem["bare + notes' bytes, not composited"];
  const signedInMemory = mem[signedInProgram.label];
  for (const c of memoryCases) {
    const m = mem[c.label];
    const vs = c.against ? mem[c.against] : m;
    console.log(`  ${c.label}: Pss ${(m.pss / 1024).toFixed(1)} MiB (${(m.pss / vs.pss).toFixed(2)}×), `
      + `VmHWM sum ${(m.hwm / 1024).toFixed(1)} MiB (${(m.hwm / vs.hwm).toFixed(2)}×), ${m.processes} processes`
      + (c.against ? ` — against ${c.against}` : ""));
    const mib = (v) => (v / 1024).toFixed(1);
    console.log(`    Pss by process (anonymous/file/shared memory): ${Object.entries(m.byKind)
      .map(([k, v]) => `${k} ${mib(v.pss)} MiB (${mib(v.anon)}/${mib(v.file)}/${mib(v.shmem)})`).join(", ")}`);
    for (const [k, v] of Object.entries(m.byKind)) {
      if (v.top) console.log(`    ${k}'s largest mappings: ${v.top.map(([name, size]) => `${path.basename(name)} ${mib(size)}`).join(", ")}`);
    }
  }
  if (strict) console.log(`  ${signedInProgram.label} against the bare program not composited either: Pss ${(signedInMemory.pss / strict.pss).toFixed(2)}×`);
  }
} finally {
  await signedIn.stop();
}
