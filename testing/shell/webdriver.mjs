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
import { readFileSync } from "node:fs";
import net from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const REQUEST_TIMEOUT_MS = 20_000;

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

/** The PIDs of the direct children of `pid` (from /proc), to end what the driver started. */
function childPids(pid) {
  const out = [];
  let entries = [];
  try {
    entries = readFileSync("/proc/" + pid + "/task/" + pid + "/children", "utf8").trim().split(/\s+/);
  } catch {
    return out;
  }
  for (const e of entries) if (e) out.push(Number(e));
  return out;
}

function descendants(pid) {
  const all = [];
  for (const child of childPids(pid)) all.push(child, ...descendants(child));
  return all;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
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

/**
 * Starts WebKitWebDriver and a session of the shell `binary` (with `args`). `env` is added to
 * the environment of the driver (and so of the shell it launches).
 */
export async function startShell({ binary, args = [], env = {}, timeoutMs = 30_000 } = {}) {
  if (!binary) throw new Error("startShell needs the shell binary");
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ORVU_AUTOMATION: "1", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let driverOutput = "";
  driver.stdout.on("data", (d) => (driverOutput += d));
  driver.stderr.on("data", (d) => (driverOutput += d));
  const base = `http://127.0.0.1:${port}`;
  const started = new Set();
  const remember = () => {
    for (const pid of descendants(driver.pid)) started.add(pid);
  };
  const stopDriver = async () => {
    remember();
    if (driver.exitCode === null) driver.kill("SIGTERM");
    for (const pid of started) if (alive(pid)) process.kill(pid, "SIGTERM");
    const deadline = Date.now() + 5000;
    while (Date.now() < deadline && [...started, driver.pid].some(alive)) await sleep(50);
    for (const pid of [...started, driver.pid]) if (alive(pid)) process.kill(pid, "SIGKILL");
  };

  try {
    const deadline = Date.now() + 10_000;
    for (;;) {
      try {
        const status = await request(base, "GET", "/status", undefined, 1000);
        if (status?.ready !== false) break;
      } catch (error) {
        if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start: " + driverOutput, { cause: error });
      }
      await sleep(100);
    }
    // Without the shell's automation opt-in this request would hang: the timeout ends it.
    const session = await request(
      base,
      "POST",
      "/session",
      { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } },
      timeoutMs,
    );
    remember();
    return new Shell(base, session.sessionId, stopDriver, () => driverOutput, remember, started);
  } catch (error) {
    await stopDriver();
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
    /** PIDs of the processes the driver started (the shell and its web processes). */
    this.pids = started;
  }

  command(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  /** Runs `script` (a function body) in the page and answers what it returns. */
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  /** Runs `script` with `done` bound to the callback that ends it; answers what `done` got. */
  executeAsync(script, args = [], timeoutMs = 10_000) {
    const body = `const done = arguments[arguments.length - 1]; ${script}`;
    return this.command("POST", "/execute/async", { script: body, args }, timeoutMs + 5000);
  }

  /** Sets the script timeout the driver applies to executeAsync. */
  setScriptTimeout(ms) {
    return this.command("POST", "/timeouts", { script: ms });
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

  /** Sends the following scripts into the frame `element` (from findElement). */
  switchToFrame(element) {
    return this.command("POST", "/frame", { id: element });
  }

  /** Sends the following scripts to the parent of the current frame. */
  switchToParentFrame() {
    return this.command("POST", "/frame/parent", {});
  }

  /** Waits until `script` (sync) returns a truthy value; answers that value. */
  async waitFor(script, { timeoutMs = 10_000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(script);
      if (value) return value;
      if (Date.now() > deadline) throw new Error("timed out waiting for: " + script);
      await sleep(intervalMs);
    }
  }

  /** Ends the session, the driver and every process it started. Safe to call twice. */
  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    this.remember();
    try {
      await request(this.base, "DELETE", `/session/${this.id}`, undefined, 5000);
    } catch {
      // The processes are ended below either way.
    }
    await this.stopDriver();
  }
}
