// The dev pages server that the development-build shell tests of one ctest run share
// (dev-pages.mjs), started and stopped as a ctest fixture:
//
//   node dev-pages-server.mjs start FILE   starts it in the background; answers once it listens
//                                          and FILE names its origin
//   node dev-pages-server.mjs stop FILE    ends it and removes FILE
//
// The server also ends by itself once the process that started it (ctest) is gone, so a run cut
// short leaves nothing behind; a FILE left over then names a server that no longer answers, and
// each test starts its own.
import { spawn } from "node:child_process";
import { closeSync, existsSync, openSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

const [command, file, watched] = process.argv.slice(2);
if (!file) {
  console.error("usage: dev-pages-server.mjs start|stop FILE");
  process.exit(2);
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

if (command === "start") {
  rmSync(file, { force: true });
  const log = openSync(`${file}.log`, "w");
  const server = spawn(process.execPath, [fileURLToPath(import.meta.url), "serve", file, String(process.ppid)], {
    detached: true,
    stdio: ["ignore", log, log],
  });
  closeSync(log);
  server.unref();
  // The first start pre-bundles the packages: minutes on a busy machine.
  const deadline = Date.now() + 300_000;
  while (!existsSync(file)) {
    if (server.exitCode !== null || Date.now() > deadline) {
      console.error(`the dev pages server did not start:\n${readFileSync(`${file}.log`, "utf8")}`);
      if (server.exitCode === null) server.kill("SIGKILL");
      process.exit(1);
    }
    await sleep(100);
  }
  console.log(`dev pages at ${JSON.parse(readFileSync(file, "utf8")).origin}`);
  process.exit(0);
} else if (command === "serve") {
  const { startDevPages } = await import("./dev-pages.mjs");
  const pages = await startDevPages({ own: true });
  // A first request transforms the app's entry, so the first test does not wait for it.
  await fetch(`${pages.origin}/`).catch(() => undefined);
  const stop = async () => {
    await pages.close().catch(() => undefined);
    process.exit(0);
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  writeFileSync(`${file}.tmp`, JSON.stringify({ origin: pages.origin, pid: process.pid }));
  // Written whole, then named: a reader never sees half of it.
  renameSync(`${file}.tmp`, file);
  const parent = Number(watched);
  setInterval(() => {
    if (parent > 1 && !alive(parent)) void stop();
  }, 2_000);
} else if (command === "stop") {
  if (existsSync(file)) {
    const { pid } = JSON.parse(readFileSync(file, "utf8"));
    if (alive(pid)) process.kill(pid, "SIGTERM");
    const deadline = Date.now() + 15_000;
    while (alive(pid) && Date.now() < deadline) await sleep(100);
    if (alive(pid)) process.kill(pid, "SIGKILL");
    rmSync(file, { force: true });
  }
  process.exit(0);
} else {
  console.error(`unknown command ${command}`);
  process.exit(2);
}
