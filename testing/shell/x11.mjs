// What the X display shows: the top-level windows with their title, geometry and map state
// (via xwininfo). For end-to-end tests inside testing/shell/session.sh.
import { execFileSync } from "node:child_process";

// A window that is destroyed while xwininfo walks the tree makes it fail with "Bad Window";
// the walk is simply taken again.
function windowTree() {
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (error) {
      if (attempt >= 20) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 25);
    }
  }
}

/** Every window below the root: {id, title, width, height, x, y}. */
export function listWindows() {
  const out = windowTree();
  const windows = [];
  const line = /^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/;
  for (const l of out.split("\n")) {
    const m = line.exec(l);
    if (m) windows.push({ id: m[1], title: m[2], width: +m[3], height: +m[4], x: +m[5], y: +m[6] });
  }
  return windows;
}

/** True when the X window `id` is mapped and viewable. */
export function isViewable(id) {
  try {
    return /Map State: IsViewable/.test(
      execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] }),
    );
  } catch {
    return false; // gone meanwhile
  }
}

/** The viewable windows titled `title`. */
export function viewableWindows(title) {
  return listWindows().filter((w) => w.title === title && isViewable(w.id));
}

/**
 * Waits until a viewable window titled `title` shows `expected` (some of width, height, x, y)
 * and still shows it a moment later: there is no window manager, so a window can be mapped
 * first and placed or sized just after. Answers the window as last read; past the deadline
 * that reading differs from `expected`, and the caller's assertion shows how.
 */
export async function placedWindow(title, expected, timeoutMs = 60_000) {
  const matches = (w) => w && Object.entries(expected).every(([k, v]) => w[k] === v);
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = viewableWindows(title)[0] ?? last;
    if (matches(last)) {
      await new Promise((resolve) => setTimeout(resolve, 300));
      last = viewableWindows(title)[0] ?? last;
      if (matches(last) || Date.now() > deadline) return last;
    } else if (Date.now() > deadline) {
      return last;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
