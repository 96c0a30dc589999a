// The local notes peer as its own process, started by its command line (npm run peer) with
// the options given after the defaults of the demo (dev mode) plus --test for the control API.
//
//   const peer = await startPeerProcess(["--allow-origin", origin]);
//   await peer.control("requests");   // POST /__peer/requests
//   await peer.stop();
import { spawn } from "node:child_process";
import path from "node:path";

const peerDir = path.join(process.env.ORVU_SOURCE_DIR, "testing", "peer");

export async function startPeerProcess(args = []) {
  const child = spawn(process.execPath, ["--import", path.join(peerDir, "register.mjs"), path.join(peerDir, "main.ts"), "--port", "0", "--test", ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the peer did not start: ${output}`)), 60_000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const found = /listening on (\S+)/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the peer ended with ${code}: ${output}`));
    });
  });
  return {
    url,
    output: () => output,
    async control(op, body = {}) {
      const res = await fetch(`${url}/__peer/${op}`, { method: "POST", body: JSON.stringify(body), signal: AbortSignal.timeout(30_000) });
      if (!res.ok) throw new Error(`peer ${op}: ${res.status} ${await res.text()}`);
      return res.json();
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await ended;
    },
  };
}
