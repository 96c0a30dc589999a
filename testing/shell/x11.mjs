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
