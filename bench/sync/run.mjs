// The first sync after sign-in in the real shell, against the same requests as a raw fetch loop
// in the same web view, inside a desktop session over the local peer:
//
//   ORVU_SOURCE_DIR=$PWD testing/shell/session.sh node bench/sync/run.mjs [pairs] [notes]
//
// Each pair (5 by default, 10,000 notes): in a new shell, on its sign-in screen, a plain loop
// lists the three views and the shared notes page by page and fetches every note, four in
// flight, with the same kind of bearer token and device header; then a new shell on a new
// device signs in as Ada and syncs every note into its database (the first listing → the last
// note stored). Each shell starts with the web engine's cache of preflight answers empty.
// Printed per pair: both times, their ratio, the web process's CPU time for each and the load
// average; then the median ratio with its spread (lowest–highest). ORVU_BINARY names the
// executable (default: build/src/orvu).
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "../../testing/shell/default-browser.mjs";
import { notesOnDevice } from "../../testing/shell/device-notes.mjs";
import { startPeerProcess } from "../../testing/shell/peer-process.mjs";
import { startShell } from "../../testing/shell/webdriver.mjs";
import { viewableWindows } from "../../testing/shell/x11.mjs";

const run = promisify(execFile);

const root = path.resolve(import.meta.dirname, "../..");
const binary = process.env.ORVU_BINARY ?? path.join(root, "build/src/orvu");
const [pairs = 5, count = 10_000] = process.argv.slice(2).map(Number);
let perfTaken = false;
const ticks = 100; // clock ticks a second of /proc/<pid>/stat

function cpuMs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / ticks;
  } catch {
    return 0;
  }
}
function webProcesses(shell) {
  shell.remember();
  return [...shell.pids.keys()].filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}
const webCpu = (shell) => webProcesses(shell).reduce((sum, pid) => sum + cpuMs(pid), 0);

async function until(what, check, timeoutMs = 1_800_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check().catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(250);
  }
}

const noteCount = notesOnDevice;

// The pull's requests without the app: listings page by page, then every note, four at a time.
const rawLoop = `
  const [base, token] = arguments;
  const headers = { accept: "application/json", authorization: "Bearer " + token, "x-orvu-device": "bench-raw" };
  (async () => {
    const started = performance.now();
    const ids = [];
    const list = async (first) => {
      let cursor = null;
      do {
        const page = await (await fetch(base + first + (cursor === null ? "" : "&cursor=" + encodeURIComponent(cursor)), { headers })).json();
        for (const n of page.items) ids.push(n.id);
        cursor = page.nextCursor;
      } while (cursor !== null);
    };
    for (const view of ["notes", "archive", "trash"]) await list("/notes?view=" + view + "&limit=100");
    await list("/notes/shared?limit=100");
    let next = 0;
    const worker = async () => {
      while (next < ids.length) {
        const id = ids[next++];
        await (await fetch(base + "/notes/" + id, { headers })).json();
      }
    };
    await Promise.all([worker(), worker(), worker(), worker()]);
    return { ms: performance.now() - started, notes: ids.length };
  })().then(done, (e) => done({ error: String(e) }));`;

// ORVU_BENCH_KEYS=1: keys typed into the list's search field while the sync runs, and as many
// after it, each timed from its keydown to the painting of the first frame whose rows show the
// field's query (a task posted from that frame's callback).
const keysMode = !!process.env.ORVU_BENCH_KEYS;
const installKeyTimes = `
  window.__keyTimes = [];
  const input = document.querySelector("#pane-list input[type=search]");
  input.focus();
  input.addEventListener("keydown", (event) => {
    const start = event.timeStamp;
    const look = () => {
      const cells = document.querySelector("#pane-list .cells");
      if (cells && cells.dataset.query === input.value) {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__keyTimes.push(performance.now() - start);
        channel.port2.postMessage(0);
      } else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, true);`;
const keyCycle = ["n", "o", "t", "e", "BackSpace", "BackSpace", "BackSpace", "BackSpace"];
async function typeKeys(shell, done) {
  const window = viewableWindows("Orvu")[0];
  const before = (await shell.execute(`return window.__keyTimes.length`)) ?? 0;
  let sent = 0;
  while (!done()) {
    // The page may have moved the focus meanwhile (a new selection, the editor).
    if (!(await shell.execute(`const input = document.querySelector("#pane-list input[type=search]"); input?.focus(); return document.activeElement === input`))) {
      await sleep(100);
      continue;
    }
    await run(process.env.ORVU_XTEST, ["--focus", String(window.id), keyCycle[sent % keyCycle.length]]);
    sent++;
    await sleep(120 + Math.random() * 80);
  }
  await sleep(1500);
  return (await shell.execute(`return window.__keyTimes`)).slice(before);
}
const p95 = (xs) => (xs.length === 0 ? NaN : [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))]);

// A shell that has just ended may hold the single-instance name a moment longer: a start
// before then would be handed over to it as a second launch.
async function nameReleased() {
  await until("the single-instance name to be released", async () => {
    const { stdout } = await run("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", "app.orvunotes.desktop.SingleInstance"]);
    return stdout.includes("false");
  }, 60_000);
}

async function withShell(peer, run) {
  await nameReleased();
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  const browser = installStandInBrowser({ binary });
  const shell = await startShell({ binary });
  try {
    await shell.setScriptTimeout(1_800_000);
    await until("the sign-in screen", () => shell.execute(`return document.body.innerText.includes("Continue in your browser")`));
    return await run(shell, browser);
  } finally {
    await shell.stop();
    // The next shell starts as a new device, with a cold cache of preflight answers.
    rmSync(path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop"), { recursive: true, force: true });
    await sleep(2000);
  }
}

// In a shell of its own, on the sign-in screen: the engine's cache of preflight answers is as
// cold as the app's is at its first sync.
const rawRun = (peer) =>
  withShell(peer, async (shell) => {
    await sleep(2000);
    const before = webCpu(shell);
    console.log("  raw loop…");
    const raw = await shell.executeAsync(rawLoop, [`${peer.url}/api/v1`, "ada-token"]);
    if (raw.error || raw.notes !== count) throw new Error(`the raw loop failed: ${raw.error ?? `${raw.notes} notes`}`);
    return { raw: raw.ms, rawCpu: webCpu(shell) - before };
  });

const appRun = (peer) =>
  withShell(peer, async (shell, browser) => {
    console.log("  app sync…");
    await peer.control("clearLog");
    browser.choose({ account: "ada" });
    await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
    await browser.waitForVisits(1);
    // The sync starts once the callback reached the page: from the first listing on.
    await until("the first listing", async () => (await peer.control("requests")).requests.some((r) => r.path.startsWith("/notes?view=notes")), 120_000);
    const started = performance.now();
    const cpuBefore = webCpu(shell);
    if (process.env.ORVU_BENCH_HIDE) await shell.execute(`for (const e of document.querySelectorAll(arguments[0])) e.style.display = "none"`, [process.env.ORVU_BENCH_HIDE]);
    // ORVU_BENCH_PERF=FILE: the web process sampled by perf for 10 s of the sync.
    if (process.env.ORVU_BENCH_PERF && !perfTaken) {
      perfTaken = true;
      spawn("perf", ["record", "-F", "499", "-g", "-o", process.env.ORVU_BENCH_PERF, "-p", webProcesses(shell).join(","), "--", "sleep", "10"], { stdio: "ignore" });
    }
    let typing = null;
    let synced = false;
    if (keysMode) {
      await until("the search field", () => shell.execute(`return !!document.querySelector("#pane-list input[type=search]")`), 60_000);
      await shell.execute(installKeyTimes);
      typing = typeKeys(shell, () => synced);
    }
    let shown = Date.now();
    await until(`${count} notes on the device`, async () => {
      const n = await noteCount(shell);
      if (Date.now() - shown > 30_000) {
        shown = Date.now();
        console.log(`  ${n} of ${count} notes on the device`);
      }
      return n >= count;
    });
    synced = true;
    const app = performance.now() - started;
    const appCpu = webCpu(shell) - cpuBefore;
    const { preflights } = await peer.control("requests");
    // The next shell must meet the sign-in screen again: the keyring keeps the session.
    const forget = () => shell.executeAsync(`window.__ORVU__.invoke("session_token_clear").then(() => done(true), (e) => done(String(e)))`);
    if (!keysMode) {
      await forget();
      return { app, appCpu, preflights };
    }
    const during = await typing;
    // The list's usual pace: the same keys once the sync is over and the page has settled.
    await sleep(5000);
    const after = await typeKeys(shell, ((n) => () => --n < 0)(during.length));
    await forget();
    return { app, appCpu, preflights, during, after };
  });

if (!existsSync(binary)) throw new Error(`no shell at ${binary}`);
const peer = await startPeerProcess();
try {
  await peer.control("seed", { count, seed: 42, user: "ada" });
  const rows = [];
  for (let i = 0; i < pairs; i++) {
    const row = { ...(await rawRun(peer)), ...(await appRun(peer)) };
    row.load = os.loadavg()[0];
    rows.push(row);
    console.log(
      `pair ${i + 1}: app ${(row.app / 1000).toFixed(1)} s (web CPU ${(row.appCpu / 1000).toFixed(1)} s, ${row.preflights} preflights), raw loop ${(row.raw / 1000).toFixed(1)} s (web CPU ${(row.rawCpu / 1000).toFixed(1)} s), ratio ${(row.app / row.raw).toFixed(2)} (load ${row.load.toFixed(1)})`,
    );
    if (row.during)
      console.log(`  search keys → list painted: during the sync p95 ${p95(row.during).toFixed(0)} ms (${row.during.length} keys), after it p95 ${p95(row.after).toFixed(0)} ms (${row.after.length} keys), ratio ${(p95(row.during) / p95(row.after)).toFixed(2)}`);
  }
  const ratios = rows.map((r) => r.app / r.raw).sort((a, b) => a - b);
  const median = (xs) => (xs.length % 2 ? xs[(xs.length - 1) / 2] : (xs[xs.length / 2 - 1] + xs[xs.length / 2]) / 2);
  console.log(`first sync of ${count} notes in the shell: ratio to the raw fetch loop median ${median(ratios).toFixed(2)} (spread ${ratios[0].toFixed(2)}–${ratios.at(-1).toFixed(2)}, loads ${rows.map((r) => r.load.toFixed(1)).join(", ")})`);
} finally {
  await peer.stop();
}
