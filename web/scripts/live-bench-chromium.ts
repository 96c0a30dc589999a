// The live-collaboration figures of scripts/live-bench.ts measured in Chromium: the window's own
// parts run in a page (test/pages/live-bench.html) against the local peer, the baselines in the
// same page; writers and agents are Node clients of the peer as in the Node run.
import { startBrowser } from "../test/browser.ts";
import { bareClient } from "../test/collab-client.ts";
import { startPeer } from "../../testing/peer/server.ts";

const pagePath = "/test/pages/live-bench.html";
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const ms = (x: number) => `${x.toFixed(1)} ms`;

export async function liveBenchInChromium(): Promise<void> {
  const harness = await startBrowser({ pages: [pagePath] });
  const peer = await startPeer({ testMode: false, collabStoreDebounceMs: 500, allowedOrigins: [harness.origin] });
  async function until(check: () => boolean, timeoutMs = 60_000): Promise<void> {
    const started = Date.now();
    while (!check()) {
      if (Date.now() - started > timeoutMs) throw new Error("bench: timed out");
      await sleep(1);
    }
  }
  const unloaded = () => until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 0);
  try {
    const page = await harness.open(pagePath);
    page.setDefaultTimeout(120_000);
    await page.waitForFunction(() => window.ready === true);
    await page.evaluate(([url, token]) => window.liveBench.setup(url, token), [peer.url, "ada-token"] as const);

    // --- 1. focus → live ----------------------------------------------------------------------
    for (const size of [1_000, 500_000]) {
      const line = "The quick brown fox jumps over the lazy dog, again and again.\n";
      const body = line.repeat(Math.ceil(size / line.length)).slice(0, size);
      const { id } = peer.control.act({ op: "create", body }) as { id: string };
      const controller: number[] = [];
      const bare: number[] = [];
      for (let run = 0; run < 7; run++) {
        controller.push(await page.evaluate((note) => window.liveBench.focusToLive(note), id));
        await unloaded();
        bare.push(await page.evaluate((note) => window.liveBench.bareJoin(note), id));
        await unloaded();
      }
      const [a, b] = [median(controller.slice(1)), median(bare.slice(1))];
      console.log(`Chromium: focus → live, ${size / 1000} KB note: ${ms(a)} vs a bare provider ${ms(b)} (ratio ${(a / b).toFixed(2)}, goal ≤ 1.25)`);
    }

    // --- 2. store lag under a remote edit every 50 ms -------------------------------------------
    {
      const { id } = peer.control.act({ op: "create", body: "" }) as { id: string };
      await page.evaluate((note) => window.liveBench.startLag(note), id);
      const writer = bareClient(peer, "ada-token", id);
      await until(() => writer.provider.isSynced);
      for (let i = 0; i < 100; i++) {
        writer.text.insert(writer.text.length, "x");
        await sleep(50);
      }
      const handle = await page.waitForFunction((length) => window.liveBench.lagResult(length), writer.text.length, { polling: 50 });
      const lags = (await handle.jsonValue()) as number[];
      console.log(`Chromium: store lag, a remote edit every 50 ms (${lags.length} arrivals): p95 ${ms(quantile(lags, 0.95))}, max ${ms(Math.max(...lags))} (goal ≤ 200 ms plus a timer tick)`);
      writer.close();
    }

    // --- 3. agents typing ----------------------------------------------------------------------
    for (const count of [10, 25, 50]) {
      const { id } = peer.control.act({ op: "create", body: "" }) as { id: string };
      await page.evaluate((note) => window.liveBench.startAgents(note), id);
      const clients = Array.from({ length: count }, () => bareClient(peer, "ada-token", id));
      await until(() => clients.every((c) => c.provider.isSynced));
      for (const [i, c] of clients.entries()) c.provider.setAwarenessField("user", { name: `Agent ${i}`, id: `agent-${i}`, kind: "agent", color: "#525568" });
      const seconds = 3;
      for (let tick = 0; tick < seconds * 5; tick++) {
        for (const c of clients) c.text.insert(Math.floor(Math.random() * (c.text.length + 1)), "a");
        await sleep(200);
      }
      const last = Date.now();
      await until(() => clients.every((c) => c.text.toString() === clients[0].text.toString()));
      const convergedAt = await page.evaluate((text) => window.liveBench.converged(text), clients[0].text.toString());
      for (const c of clients) c.close();
      const { id: replayId } = peer.control.act({ op: "create", body: "" }) as { id: string };
      const { updates, liveMs, bareMs } = await page.evaluate((note) => window.liveBench.replay(note, 20), replayId);
      console.log(
        `Chromium: ${count} agents × 5 chars/s for ${seconds} s: ${updates / 20} remote updates (replayed 20 times), ${((liveMs / updates) * 1000).toFixed(1)} µs each in the live session vs ${((bareMs / updates) * 1000).toFixed(1)} µs in a bare Y.Doc (ratio ${(liveMs / bareMs).toFixed(2)}); converged ${ms(convergedAt - last)} after the last keystroke`,
      );
    }
  } finally {
    await harness.close();
    await peer.close();
  }
}
