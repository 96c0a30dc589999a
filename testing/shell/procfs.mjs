// What /proc tells about processes: their children, when they started and which TCP ports
// they listen on. Numbers and ports are shared with every other test running at the same time,
// so the tests ask /proc rather than trust a PID or a port they saw a moment before.
import { existsSync, readdirSync, readFileSync, readlinkSync } from "node:fs";

/** The PIDs of the direct children of `pid`. */
export function childPids(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

/** Every descendant of `pid`, children first. */
export function descendants(pid) {
  const all = [];
  for (const child of childPids(pid)) all.push(child, ...descendants(child));
  return all;
}

/** When the process `pid` started (clock ticks after boot), or null once it is gone. */
export function startTime(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // The name in parentheses may hold spaces: the fields after it are counted from its end.
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19];
  } catch {
    return null;
  }
}

/**
 * True while `pid` is still the process that started at `since` (any process with that PID
 * when `since` is left out). PIDs are reused: only 32768 of them on many machines.
 */
export function alive(pid, since) {
  const now = startTime(pid);
  return now !== null && (since === undefined || now === since);
}

/** The TCP ports that `pid` and its descendants listen on. */
export function listeningPorts(pid) {
  const ports = new Map(); // socket inode → port
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    if (!existsSync(table)) continue;
    for (const line of readFileSync(table, "utf8").split("\n").slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f[3] === "0A") ports.set(f[9], parseInt(f[1].split(":")[1], 16)); // 0A: LISTEN
    }
  }
  const found = [];
  for (const p of [pid, ...descendants(pid)]) {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${p}/fd`);
    } catch {
      continue; // gone meanwhile
    }
    for (const fd of fds) {
      let target = "";
      try {
        target = readlinkSync(`/proc/${p}/fd/${fd}`);
      } catch {
        continue;
      }
      const inode = /^socket:\[(\d+)\]$/.exec(target);
      if (inode && ports.has(inode[1])) found.push(ports.get(inode[1]));
    }
  }
  return found;
}

/** The shell process among those a WebDriver session started: [pid, start time]. */
export function shellProcess(shell, binary) {
  for (const [pid, since] of shell.pids) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === binary) return [pid, since];
    } catch {
      // gone meanwhile
    }
  }
  throw new Error("the shell process was not found");
}

/** True once [pid, since] has ended, or is a zombie its parent (the driver) has not reaped yet. */
export function zombieOrGone([pid, since]) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return fields[0] === "Z" || fields[19] !== since;
  } catch {
    return true;
  }
}
