// Benchmark (not a test): Settings against its floor, in the real shell signed in to the peer.
//
//   testing/shell/session.sh node testing/shell/bench-settings.mjs [--dev]
//
// 1. A preference set in the Settings window (the Appearance switch, Light and Dark in turn) →
//    applied on the main window's root: p50/p95 of 50, against a bare local-storage write in the
//    Settings window → its storage event in the main window (the channel the preference store
//    rides on), measured the same way in the same run.
// 2. Settings… (the menu item) → the Settings window's first contentful paint, which is General
//    rendered: p50 of 10, split into the window's creation up to its page's navigation start and
//    the page's own boot from there; against a second window of the start-up benchmark's bare
//    WebKitGTK program (bench/startup/bare.cpp --bundle) loading the same built bundle, asked for
//    by its first page in the same way, the two taken in turn.
// Times are taken in the pages (performance.timeOrigin + now, one clock across the processes).
// ORVU_BINARY names the release shell (default build/src/orvu); --dev runs ORVU_DEV_BINARY (default
// build/src/orvu-dev) on this tree's page from a dev server. ORVU_BARE_BINARY and ORVU_WEB_DIST
// name the bare program and the bundle it loads (default build/bench/startup/orvu-startup-bare and
// build/web-dist; with --dev the bundle is still the built one).
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { until as waitUntil } from "./until.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
// The helpers read the source folder when they load.
process.env.ORVU_SOURCE_DIR ??= root;
const { installStandInBrowser } = await import("./default-browser.mjs");
const { startDevPages } = await import("./dev-pages.mjs");
const { startPeerProcess } = await import("./peer-process.mjs");
const { startShell } = await import("./webdriver.mjs");
const dev = process.argv.includes("--dev");
const binary = dev ? (process.env.ORVU_DEV_BINARY ?? path.join(root, "build/src/orvu-dev")) : (process.env.ORVU_BINARY ?? path.join(root, "build/src/orvu"));
const bareBinary = process.env.ORVU_BARE_BINARY ?? path.join(root, "build/bench/startup/orvu-startup-bare");
const dist = process.env.ORVU_WEB_DIST ?? path.join(root, "build/web-dist");

/** The bare program in its bundle mode: `command(line)` answers its next line of output. */
function startBare() {
  const child = spawn(bareBinary, ["--bundle", dist], { stdio: ["pipe", "pipe", "inherit"] });
  const queued = [];
  const waiting = [];
  createInterface({ input: child.stdout }).on("line", (line) => (waiting.length ? waiting.shift()(line) : queued.push(line)));
  const next = (what) =>
    new Promise((resolve, reject) => {
      if (queued.length) return resolve(queued.shift());
      const timer = setTimeout(() => reject(new Error(`the bare program did not answer ${what}`)), 90_000);
      waiting.push((line) => {
        clearTimeout(timer);
        resolve(line);
      });
    });
  return {
    ready: () => next("ready"),
    command: (line) => {
      child.stdin.write(line + "\n");
      return next(line);
    },
    stop: () => {
      child.stdin.end();
      child.kill("SIGTERM");
    },
  };
}

const pages = dev ? await startDevPages() : null;
const peer = await startPeerProcess(pages ? ["--allow-origin", pages.origin] : []);
const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
mkdirSync(settingsDir, { recursive: true });
writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
const browser = installStandInBrowser({ binary });
const shell = await startShell({ binary, env: pages ? { ORVU_DEV_URL: `${pages.origin}/` } : {} });
const bare = startBare();

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (v) => `${v.toFixed(2)} ms`;
const inWindow = (handle) => shell.command("POST", "/window", { handle });
const handles = () => shell.command("GET", "/window/handles");
// Asked often: the bench times what it waits for.
const until = (what, check, timeoutMs = 90_000) => waitUntil(what, check, timeoutMs, 20);

try {
  const main = await shell.command("GET", "/window");
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 90_000 });
  browser.choose({ account: "ada" });
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
  await browser.waitForVisits(1);
  await shell.waitFor(`return !!document.getElementById("pane-sidebar")`, { timeoutMs: 90_000 });
  await shell.setScriptTimeout(120_000);

  const probe = (message) =>
    shell.executeAsync(`window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`);

  // --- 2. Settings… → General rendered (first, while no Settings window exists yet) ---
  const ready = await bare.ready();
  if (ready !== "ready") throw new Error(`the bare program said ${ready}`);
  const opens = [];
  const bareOpens = [];
  for (let i = 0; i < 11; i++) {
    // The floor's turn: its first page asks for the second window; it paints the same bundle.
    const answer = await bare.command("open");
    const stamps = /^second_window requested_ms=(\S+) navigation_ms=(\S+) painted_ms=(\S+)$/.exec(answer);
    if (!stamps) throw new Error(`the bare program said ${answer}`);
    const [requested, navigation, painted] = stamps.slice(1).map(Number);
    if (i > 0) bareOpens.push({ total: painted - requested, window: navigation - requested, page: painted - navigation });
    await bare.command("close");

    await inWindow(main);
    await shell.execute(`localStorage.setItem("orvu.settings-section", "general")`);
    const t0 = await shell.executeAsync(`const t = performance.timeOrigin + performance.now();
      window.webkit.messageHandlers.orvuMenuProbe.postMessage({ op: "activate", id: "app.settings" }).then(() => done(t), () => done(t));`);
    const settings = await until("the Settings window", async () => (await handles()).find((h) => h !== main));
    await inWindow(settings);
    const times = await until("General", () =>
      shell.execute(`const paint = performance.getEntriesByName("first-contentful-paint")[0];
        if (document.getElementById("settings-title")?.textContent !== "General" || !paint) return null;
        return { navigation: performance.timeOrigin, painted: performance.timeOrigin + paint.startTime };`),
    );
    if (i > 0) opens.push({ total: times.painted - t0, window: times.navigation - t0, page: times.painted - times.navigation });
    await shell.executeAsync(`window.__ORVU__.invoke("plugin:window|close").then(() => done(true), () => done(false))`).catch(() => {});
    await inWindow(main);
    await until("the Settings window to close", async () => (await handles()).length === 1);
  }

  // --- 1. a preference → the main window's root, against a bare storage write → storage event ---
  await inWindow(main);
  await shell.execute(`
    const channel = new BroadcastChannel("orvu-bench");
    const stamp = () => performance.timeOrigin + performance.now();
    new MutationObserver(() => channel.postMessage({ kind: "root", value: document.documentElement.getAttribute("data-theme"), at: stamp() }))
      .observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    window.addEventListener("storage", (e) => { if (e.key === "orvu.bench") channel.postMessage({ kind: "storage", value: e.newValue, at: stamp() }); });
    // Answers once the main window has drawn and is idle, so one measurement does not run into
    // the work the one before caused there.
    channel.addEventListener("message", (e) => {
      if (e.data.kind === "ping") requestAnimationFrame(() => setTimeout(() => channel.postMessage({ kind: "pong", value: e.data.value }), 0));
    });`);
  await probe({ op: "activate", id: "app.settings" });
  const settings = await until("the Settings window", async () => (await handles()).find((h) => h !== main));
  await inWindow(settings);
  await shell.waitFor(`return document.getElementById("settings-title")?.textContent === "General"`, { timeoutMs: 90_000 });
  await shell.execute(`[...document.querySelectorAll("button.row")].find((b) => b.textContent.includes("Appearance")).click()`);
  await shell.waitFor(`return !!document.querySelector('.seg [role="radio"]')`);
  const measured = await shell.executeAsync(`
    (async () => {
      const channel = new BroadcastChannel("orvu-bench");
      const next = (kind, value) => new Promise((resolve) => {
        const on = (e) => { if (e.data.kind === kind && e.data.value === value) { channel.removeEventListener("message", on); resolve(e.data.at); } };
        channel.addEventListener("message", on);
      });
      const stamp = () => performance.timeOrigin + performance.now();
      let pings = 0;
      const idle = async () => {
        const value = String(++pings);
        const pong = next("pong", value);
        channel.postMessage({ kind: "ping", value });
        await pong;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      };
      const radio = (label) => [...document.querySelectorAll('.seg [role="radio"]')].find((b) => b.textContent === label);
      const preference = [], storage = [];
      for (let i = 0; i < 55; i++) {
        const value = i % 2 === 0 ? "dark" : "light";
        const seen = next("root", value);
        const t0 = stamp();
        radio(value === "dark" ? "Dark" : "Light").click();
        const t1 = await seen;
        await idle(i);
        const written = next("storage", String(i));
        const s0 = stamp();
        localStorage.setItem("orvu.bench", String(i));
        const s1 = await written;
        await idle(i);
        if (i >= 5) { preference.push(t1 - t0); storage.push(s1 - s0); }
      }
      return { preference, storage };
    })().then(done, (e) => done({ error: String(e) }));`);
  if (measured.error) throw new Error(measured.error);

  const p = (v, q) => quantile(v, q);
  console.log(`preference set in Settings → main window's root (n=${measured.preference.length}): p50 ${ms(p(measured.preference, 0.5))}, p95 ${ms(p(measured.preference, 0.95))}`);
  console.log(`bare storage write → storage event in the main window (n=${measured.storage.length}): p50 ${ms(p(measured.storage, 0.5))}, p95 ${ms(p(measured.storage, 0.95))}`);
  console.log(`ratio, preference to storage event: p50 ${(p(measured.preference, 0.5) / p(measured.storage, 0.5)).toFixed(2)}×, p95 ${(p(measured.preference, 0.95) / p(measured.storage, 0.95)).toFixed(2)}×`);
  const totals = opens.map((o) => o.total);
  console.log(`Settings… → General painted (n=${opens.length}): p50 ${ms(p(totals, 0.5))}; of it, window up to navigation start p50 ${ms(p(opens.map((o) => o.window), 0.5))}, page boot to paint p50 ${ms(p(opens.map((o) => o.page), 0.5))}`);
  const bareTotals = bareOpens.map((o) => o.total);
  console.log(`bare program's second window → the same bundle painted (n=${bareOpens.length}): p50 ${ms(p(bareTotals, 0.5))}; of it, window up to navigation start p50 ${ms(p(bareOpens.map((o) => o.window), 0.5))}, page boot to paint p50 ${ms(p(bareOpens.map((o) => o.page), 0.5))}`);
  console.log(`ratio, Settings window to the bare second window: p50 ${(p(totals, 0.5) / p(bareTotals, 0.5)).toFixed(2)}×`);
} finally {
  bare.stop();
  await shell.stop();
  await peer.stop();
  await pages?.close();
}
