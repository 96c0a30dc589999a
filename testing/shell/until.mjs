// Waits for what the shell or the peer shows in its own time: `check` is asked again every
// `everyMs` until it answers something truthy (a throw counts as not yet), which is returned.
import { setTimeout as sleep } from "node:timers/promises";

export async function until(what, check, timeoutMs = 60_000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check().catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}
