// Start-up and memory of the app against the bare WebKitGTK window, inside a desktop session:
//
//   testing/shell/session.sh node bench/startup/run.mjs [runs]      (default 7 runs each)
//
// The programs alternate after one discarded warm-up each. Each run stamps T_EXEC_US just
// before exec; both programs print "startup first_screen_us=N" on their first screen (the app
// through ORVU_STARTUP_PROBE=1). Printed: median and p90 of exec → first screen for each, and
// the app's as a ratio to the bare window's; then Pss (smaps_rollup) and VmHWM sums of each
// program's process tree after 10 s idle.
//
// ORVU_BINARY and ORVU_BARE_BINARY name the executables (default: build/src/orvu and
// build/bench/startup/orvu-startup-bare); ORVU_WEB_DIST the built web app (build/web-dist).
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const root = path.resolve(import.meta.dirname, "../..");
const runs = Number(process.argv[2] ?? 7);
const app = process.env.ORVU_BINARY ?? path.join(root, "build/src/orvu");
const bare = process.env.ORVU_BARE_BINARY ?? path.join(root, "build/bench/startup/orvu-startup-bare");
const dist = process.env.ORVU_WEB_DIST ?? path.join(root, "build/web-dist");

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

function memory(pid) {
  let pss = 0;
  let hwm = 0;
  const pids = tree(pid);
  for (const p of pids) {
    pss += kib(`/proc/${p}/smaps_rollup`, "Pss");
    hwm += kib(`/proc/${p}/status`, "VmHWM");
  }
  return { pss, hwm, processes: pids.length };
}

async function once(label, binary, args, { measureMemory = false } = {}) {
  const env = { ...process.env, ORVU_STARTUP_PROBE: "1" };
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
  if (measureMemory) {
    await sleep(10_000);
    result.memory = memory(child.pid);
  }
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
  await exited;
  clearTimeout(timer);
  // The web processes and the single-instance name go with the shell: give them a moment.
  await sleep(500);
  return result;
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9) };
}

const bytes = startupBytes();
const programs = [
  { label: "bare", binary: bare, args: [String(bytes)] },
  { label: "app (signed out)", binary: app, args: [] },
];
console.log(`start-up bytes (scripts + stylesheets): ${bytes}; runs: ${runs} each after one warm-up`);
for (const p of programs) await once(p.label, p.binary, p.args);
const times = Object.fromEntries(programs.map((p) => [p.label, []]));
for (let i = 0; i < runs; i++) {
  for (const p of programs) {
    const r = await once(p.label, p.binary, p.args);
    times[p.label].push(r.firstScreenUs / 1000);
  }
}
const base = summary(times.bare);
for (const p of programs) {
  const s = summary(times[p.label]);
  console.log(`${p.label}: exec → first screen median ${s.median.toFixed(1)} ms (${(s.median / base.median).toFixed(2)}×), `
    + `p90 ${s.p90.toFixed(1)} ms (${(s.p90 / base.p90).toFixed(2)}×)`);
}
const mem = {};
for (const p of programs) mem[p.label] = (await once(p.label, p.binary, p.args, { measureMemory: true })).memory;
for (const p of programs) {
  const m = mem[p.label];
  console.log(`${p.label}: after 10 s idle Pss ${(m.pss / 1024).toFixed(1)} MiB (${(m.pss / mem.bare.pss).toFixed(2)}×), `
    + `VmHWM sum ${(m.hwm / 1024).toFixed(1)} MiB (${(m.hwm / mem.bare.hwm).toFixed(2)}×), ${m.processes} processes`);
}
