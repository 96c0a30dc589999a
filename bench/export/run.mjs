// The export in the real shell, from the menu action to the file written, with the resident
// memory of the shell's UI process and its web processes sampled meanwhile, inside a desktop
// session and signed in to the local peer, against `zip -0` of the same files (the archive's
// entries written out once) run in turn with it:
//
//   ORVU_SOURCE_DIR=$PWD testing/shell/session.sh node bench/export/run.mjs [--small | --archive | --notes] [--no-50k] [pairs]
//
// Stores: 10,000 and 50,000 notes of about 2 KB, and about 100 MiB in notes of 950 KB. Printed
// for each: the archive's size; per pair (export, then zip -0; 5 pairs by default) both times,
// their ratio and the load average; the median ratio with its spread (lowest–highest); and per
// process kind the resident memory before and the peak during the export (VmRSS every 20 ms),
// the largest over the pairs, with that peak over the archive size. ORVU_BINARY names the
// executable (default: build/src/orvu).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "../../testing/shell/default-browser.mjs";
import { notesOnDevice } from "../../testing/shell/device-notes.mjs";
import { startPeerProcess } from "../../testing/shell/peer-process.mjs";
import { startShell } from "../../testing/shell/webdriver.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const binary = process.env.ORVU_BINARY ?? path.join(root, "build/src/orvu");
const mib = (bytes) => (bytes / 1048576).toFixed(1);

function rssOf(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    return Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}
function kindOf(pid) {
  try {
    const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    if (comm.startsWith("WebKitWebProces")) return "web";
    if (comm.startsWith("WebKitNetworkPr")) return "network";
    if (comm === path.basename(binary).slice(0, 15)) return "ui";
    return null;
  } catch {
    return null;
  }
}
/** Resident bytes per kind of process, summed over the processes of that kind. */
function sample(shell) {
  shell.remember();
  const sums = { ui: 0, web: 0, network: 0 };
  for (const pid of shell.pids.keys()) {
    const kind = kindOf(pid);
    if (kind) sums[kind] += rssOf(pid);
  }
  return sums;
}

async function until(what, check, timeoutMs = 600_000, everyMs = 200) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check().catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

const noteCount = () => notesOnDevice(shell);
const probe = (message) =>
  shell.executeAsync(`window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`);

function body(i, size) {
  const line = `line ${i} of the note, with some words to make it longer than a short one `;
  return `# Note ${i}\n${line.repeat(Math.ceil(size / line.length)).slice(0, size)}`;
}

let shell;
async function measure(label, count, size) {
  const peer = await startPeerProcess();
  const saveDir = mkdtempSync(path.join(os.tmpdir(), "orvu-export-bench-"));
  try {
    for (let i = 0; i < count; i += 100) {
      await Promise.all(Array.from({ length: Math.min(100, count - i) }, (_, j) => peer.control("act", { op: "create", as: "ada", body: body(i + j + 1, size) })));
    }
    const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
    mkdirSync(settingsDir, { recursive: true });
    writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
    const browser = installStandInBrowser({ binary });
    shell = await startShell({ binary, env: { ORVU_TEST_SAVE_DIALOG: saveDir } });
    await shell.setScriptTimeout(600_000);
    await until("the sign-in screen", () => shell.execute(`return document.body.innerText.includes("Continue in your browser")`));
    browser.choose({ account: "ada" });
    await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
    await browser.waitForVisits(1);
    let shown = 0;
    await until(`${count} notes on the device`, async () => {
      const n = await noteCount();
      if (Date.now() - shown > 30_000) {
        shown = Date.now();
        console.log(`  ${n} of ${count} notes on the device`);
      }
      return n >= count;
    });
    await sleep(3000);
    const zipDir = mkdtempSync(path.join(os.tmpdir(), "orvu-export-zip-"));
    const rows = [];
    const worst = { before: { ui: 0, web: 0, network: 0 }, rise: { ui: 0, web: 0, network: 0 } };
    let bytes = 0;
    try {
      for (let pair = 0; pair < pairs; pair++) {
        for (const name of execFileSync("ls", [saveDir], { encoding: "utf8" }).split("\n").filter(Boolean)) rmSync(path.join(saveDir, name));
        const before = sample(shell);
        const peak = { ...before };
        let sampling = true;
        const sampler = (async () => {
          while (sampling) {
            const now = sample(shell);
            for (const kind of Object.keys(peak)) peak[kind] = Math.max(peak[kind], now[kind]);
            await sleep(20);
          }
        })();
        const start = performance.now();
        await probe({ op: "activate", id: "app.export-notes" });
        // Looked for every 10 ms, in this process: the export's time is not rounded up to a
        // slower poll's step, nor given a child process's start.
        const file = await until(
          "the archive",
          async () => {
            const name = readdirSync(saveDir).find((n) => n.endsWith(".zip"));
            return name && path.join(saveDir, name);
          },
          600_000,
          10,
        );
        const took = performance.now() - start;
        sampling = false;
        await sampler;
        bytes = statSync(file).size;
        for (const kind of Object.keys(peak)) {
          if (peak[kind] - before[kind] > worst.rise[kind]) {
            worst.rise[kind] = peak[kind] - before[kind];
            worst.before[kind] = before[kind];
          }
        }
        // The same files, written once, stored by zip without compression.
        if (pair === 0) execFileSync("unzip", ["-q", file, "-d", path.join(zipDir, "files")]);
        rmSync(path.join(zipDir, "out.zip"), { force: true });
        const zipStart = performance.now();
        execFileSync("zip", ["-0", "-r", "-q", path.join(zipDir, "out.zip"), "."], { cwd: path.join(zipDir, "files") });
        const zipTook = performance.now() - zipStart;
        const load = os.loadavg()[0];
        rows.push({ took, zipTook, ratio: took / zipTook, load });
        console.log(`  pair ${pair + 1}: export ${(took / 1000).toFixed(2)} s, zip -0 ${(zipTook / 1000).toFixed(2)} s, ratio ${(took / zipTook).toFixed(2)} (load ${load.toFixed(1)})`);
        await sleep(2000);
      }
    } finally {
      rmSync(zipDir, { recursive: true, force: true });
    }
    const ratios = rows.map((r) => r.ratio).sort((a, b) => a - b);
    const times = rows.map((r) => r.took).sort((a, b) => a - b);
    const median = (xs) => (xs.length % 2 ? xs[(xs.length - 1) / 2] : (xs[xs.length / 2 - 1] + xs[xs.length / 2]) / 2);
    console.log(`${label}: ${count} notes, archive ${mib(bytes)} MiB, menu action → file written median ${(median(times) / 1000).toFixed(2)} s; ratio to zip -0 median ${median(ratios).toFixed(2)} (spread ${ratios[0].toFixed(2)}–${ratios.at(-1).toFixed(2)}, loads ${rows.map((r) => r.load.toFixed(1)).join(", ")})`);
    for (const kind of ["ui", "web", "network"])
      console.log(`  ${kind.padEnd(8)} resident ${mib(worst.before[kind])} MiB before, largest rise +${mib(worst.rise[kind])} MiB (${(worst.rise[kind] / bytes).toFixed(2)}× the archive)`);
  } finally {
    await shell?.stop();
    await peer.stop();
    rmSync(saveDir, { recursive: true, force: true });
    // The next run starts as a new user on a new server.
    rmSync(path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop"), { recursive: true, force: true });
    await sleep(2000);
  }
}

if (!existsSync(binary)) throw new Error(`no shell at ${binary}`);
const pairs = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 5);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
// --small: 1,000 notes and 10 MiB; --archive: the 100 MiB store only; --notes: the note stores only.
const small = process.argv.includes("--small");
if (!process.argv.includes("--archive")) {
  await measure(small ? "1,000 notes" : "10,000 notes", small ? 1_000 : 10_000, 2_000);
  if (!small && !process.argv.includes("--no-50k")) await measure("50,000 notes", 50_000, 2_000);
}
if (!process.argv.includes("--notes")) await measure(small ? "10 MiB" : "100 MiB", small ? 11 : 110, 950_000);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
