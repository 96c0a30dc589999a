// A small WebDriver client for driving the real shell with WebKitWebDriver.
//
//   import { startShell } from "./webdriver.mjs";
//   const shell = await startShell({ binary: process.env.ORVU_BINARY });
//   try {
//     const secure = await shell.execute("return window.isSecureContext");
//     const info = await shell.executeAsync("window.__ORVU__.invoke('app_info').then(done, done)");
//   } finally {
//     await shell.stop();
//   }
//
// Run it inside testing/shell/session.sh (its own bus and display). `executeAsync` wraps the
// script body so that `done(value)` ends it; every request has a timeout, and stop() always
// ends the driver and the shell it started. ORVU_AUTOMATION=1 is set for the shell only here.
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

import { alive, descendants, listeningPorts, startTime } from "./procfs.mjs";

// Upper bounds only, and generous: on a busy two-core machine the web process can take many
// seconds to start, load the page or answer a script. A request that hangs still ends.
const REQUEST_TIMEOUT_MS = 60_000;
const SCRIPT_TIMEOUT_MS = 60_000;

/** A free loopback port. */
export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, path, body, timeoutMs = REQUEST_TIMEOUT_MS) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await response.json().catch(() => ({}));
  if (!response.ok) {
    const error = new Error(`${method} ${path}: ${response.status} ${JSON.stringify(json.value ?? json)}`);
    error.webdriver = json.value;
    throw error;
  }
  return json.value;
}

// Starts WebKitWebDriver on a free port and answers once the driver itself listens there.
// The port was free a moment before; another test may take it first, and the driver then
// ends (or, worse, requests would reach that other process): the start is tried again.
async function launchDriver(env) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let text = "";
    driver.stdout.on("data", (d) => (text += d));
    driver.stderr.on("data", (d) => (text += d));
    const output = () => text;
    const deadline = Date.now() + 60_000;
    while (driver.exitCode === null && driver.signalCode === null && Date.now() < deadline) {
      if (listeningPorts(driver.pid).includes(port)) return { driver, port, output };
      await sleep(50);
    }
    if (driver.exitCode === null && driver.signalCode === null) driver.kill("SIGKILL");
    if (attempt === 5) throw new Error("WebKitWebDriver did not start: " + text);
  }
}

// The driver picks the port of the shell's inspector on its own, and two sessions started in
// the same moment by tests running side by side were seen to get the same one: the second
// shell could not listen there and its driver took over the first shell's automation, failing
// both tests. Session starts therefore take turns, machine-wide, until the session stands.
const START_LOCK = "/tmp/orvu-shell-start.lock";

async function takeStartTurn() {
  const deadline = Date.now() + 10 * 60_000;
  for (;;) {
    try {
      mkdirSync(START_LOCK);
      writeFileSync(`${START_LOCK}/pid`, String(process.pid));
      return () => rmSync(START_LOCK, { recursive: true, force: true });
    } catch (error) {
      if (error.code !== "EEXIST") throw error;
    }
    // A turn whose holder has gone is free.
    let holder = NaN;
    try {
      holder = Number(readFileSync(`${START_LOCK}/pid`, "utf8"));
    } catch {}
    if (Number.isInteger(holder) && holder > 0 && !isRunning(holder)) rmSync(START_LOCK, { recursive: true, force: true });
    if (Date.now() > deadline) return () => {};
    await sleep(100);
  }
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
}

/**
 * Starts WebKitWebDriver and a session of the shell `binary` (with `args`). `env` is added to
 * the environment of the driver (and so of the shell it launches).
 */
export async function startShell({ binary, args = [], env = {}, timeoutMs = 90_000 } = {}) {
  if (!binary) throw new Error("startShell needs the shell binary");
  let endTurn = await takeStartTurn();
  const giveTurn = () => {
    endTurn();
    endTurn = () => {};
  };
  let launched;
  try {
    launched = await launchDriver({ ...process.env, ORVU_AUTOMATION: "1", ...env });
  } catch (error) {
    giveTurn();
    throw error;
  }
  const { driver, port, output: driverOutput } = launched;
  const base = `http://127.0.0.1:${port}`;
  // pid → its start time: the processes the driver started, kept once the driver is gone.
  const started = new Map();
  const remember = () => {
    for (const pid of descendants(driver.pid)) {
      const since = startTime(pid);
      if (since !== null && !started.has(pid)) started.set(pid, since);
    }
  };
  const signal = (name) => {
    for (const [pid, since] of started) if (alive(pid, since)) process.kill(pid, name);
  };
  const driverRunning = () => driver.exitCode === null && driver.signalCode === null;
  const stopDriver = async () => {
    remember();
    if (driverRunning()) driver.kill("SIGTERM");
    signal("SIGTERM");
    const running = () => driverRunning() || [...started].some(([pid, since]) => alive(pid, since));
    const deadline = Date.now() + 5000;
    while (Date.now() < deadline && running()) await sleep(50);
    if (driverRunning()) driver.kill("SIGKILL");
    signal("SIGKILL");
  };

  try {
    const deadline = Date.now() + 60_000;
    for (;;) {
      try {
        const status = await request(base, "GET", "/status", undefined, 1000);
        if (status?.ready !== false) break;
      } catch (error) {
        if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start: " + driverOutput(), { cause: error });
      }
      await sleep(100);
    }
    // Without the shell's automation opt-in this request would hang: the timeout ends it.
    const session = await request(
      base,
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary, args }, timeouts: { script: SCRIPT_TIMEOUT_MS } },
        },
      },
      timeoutMs,
    );
    giveTurn();
    remember();
    const shell = new Shell(base, session.sessionId, stopDriver, driverOutput, remember, started);
    // Tests start on a loaded page with its bridge: the session can answer before that. A
    // development-build page's first load transforms its whole module graph on demand, which
    // on a busy two-core machine can take well over a minute.
    await shell.waitFor("return document.readyState === 'complete' && !!window.__ORVU__", { timeoutMs: 150_000 });
    return shell;
  } catch (error) {
    giveTurn();
    await stopDriver();
    // A failing before() hook is reported without its cause: say here what went wrong and
    // what the driver and the shell printed.
    console.error(`startShell failed: ${error.message}\n--- driver and shell output ---\n${driverOutput().slice(-8000)}`);
    throw error;
  }
}

class Shell {
  constructor(base, id, stopDriver, output, remember, started) {
    this.base = base;
    this.id = id;
    this.stopDriver = stopDriver;
    this.output = output;
    this.remember = remember;
    /** The processes the driver started (the shell and its web processes): pid → start time. */
    this.pids = started;
  }

  command(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  /** Runs `script` (a function body) in the page and answers what it returns. */
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  /**
   * Runs `script` with `done` bound to the callback that ends it; answers what `done` got.
   * The driver ends a script still running after the session's script timeout.
   */
  executeAsync(script, args = []) {
    const body = `const done = arguments[arguments.length - 1]; ${script}`;
    // The request outlasts the driver's own limit, so a slow script ends with the driver's answer.
    return this.command("POST", "/execute/async", { script: body, args }, (this.scriptTimeoutMs ?? SCRIPT_TIMEOUT_MS) + 10_000);
  }

  /** Sets the script timeout the driver applies to executeAsync. */
  async setScriptTimeout(ms) {
    await this.command("POST", "/timeouts", { script: ms });
    this.scriptTimeoutMs = ms;
  }

  url() {
    return this.command("GET", "/url");
  }

  /** The handles of the windows the driver can reach (web views under automation). */
  windowHandles() {
    return this.command("GET", "/window/handles");
  }

  /** The handle of the window commands go to now. */
  windowHandle() {
    return this.command("GET", "/window");
  }

  /** Sends the following commands to the window `handle`. */
  switchToWindow(handle) {
    return this.command("POST", "/window", { handle });
  }

  /** The first element matching the CSS `selector` in the current frame (a reference). */
  findElement(selector) {
    return this.command("POST", "/element", { using: "css selector", value: selector });
  }

  /**
   * Types `text` (WebDriver keys) into the first element matching `selector`. A page may build
   * that element anew between finding and typing (an editor rebuilt as its note goes live): the
   * driver then refuses the old reference before any key (or refuses to hand one out while the
   * element it found is being replaced), and the element is found again.
   */
  async typeInto(selector, text, { attempts = 10 } = {}) {
    for (let attempt = 1; ; attempt++) {
      try {
        const id = Object.values(await this.findElement(selector))[0];
        return await this.command("POST", `/element/${id}/value`, { text });
      } catch (error) {
        if (attempt >= attempts || error.webdriver?.error !== "stale element reference") throw error;
        await sleep(100);
      }
    }
  }

  /** Sends the following scripts into the frame `element` (from findElement). */
  switchToFrame(element) {
    return this.command("POST", "/frame", { id: element });
  }

  /** Sends the following scripts to the parent of the current frame. */
  switchToParentFrame() {
    return this.command("POST", "/frame/parent", {});
  }

  /**
   * Waits until `script` (sync) returns a truthy value; answers that value. A script that
   * fails (the page is between documents) counts as not yet.
   */
  async waitFor(script, { timeoutMs = 30_000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      let value;
      let failure;
      try {
        value = await this.execute(script);
      } catch (error) {
        failure = error;
      }
      if (value) return value;
      if (Date.now() > deadline) {
        throw new Error("timed out waiting for: " + script + (failure ? "; last error: " + failure.message : ""));
      }
      await sleep(intervalMs);
    }
  }

  /** Ends the session, the driver and every process it started. Safe to call twice. */
  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    this.remember();
    try {
      await request(this.base, "DELETE", `/session/${this.id}`, undefined, 15_000);
    } catch {
      // The processes are ended below either way.
    }
    await this.stopDriver();
  }
}
