// A slow link between the device and the peer: a proxy in front of the peer hands its answers
// on in small pieces, spread over longer than the client's 30 s timeout. A long note that keeps
// coming must arrive; an answer that stops moving must fail as offline, not hang.
// (Each case takes tens of seconds of real time; they run side by side.)
import { createServer, type IncomingMessage, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { NetworkError } from "../src/api/errors.ts";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";
import { syncDevice } from "./sync-device.ts";

type Link = { kind: "trickle"; overMs: number } | { kind: "stall"; afterBytes: number };

let peer: Peer;
let proxy: Server;
let proxyUrl: string;
// Which answers go slowly: a path pattern (under /api/v1) and how.
const slow = new Map<string, { pattern: RegExp; link: Link }>();

function readAll(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    req.on("data", (part: Buffer) => parts.push(part));
    req.on("end", () => resolve(Buffer.concat(parts)));
    req.on("error", reject);
  });
}

beforeAll(async () => {
  peer = await startTestPeer();
  proxy = createServer(async (req, res) => {
    const body = await readAll(req);
    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(req.headers)) if (typeof value === "string" && name !== "host" && name !== "content-length") headers[name] = value;
    const answer = await fetch(peer.url + req.url, { method: req.method, headers, body: body.length > 0 ? new Uint8Array(body) : undefined });
    const bytes = Buffer.from(await answer.arrayBuffer());
    const path = new URL(req.url!, "http://x").pathname.replace(/^\/api\/v1/, "");
    const rule = [...slow.values()].find((r) => r.pattern.test(path) && req.method === "GET");
    res.writeHead(answer.status, { "content-type": answer.headers.get("content-type") ?? "application/json", "content-length": String(bytes.length) });
    if (!rule) return void res.end(bytes);
    if (rule.link.kind === "stall") return void res.write(bytes.subarray(0, rule.link.afterBytes));
    const pieces = 90;
    const size = Math.ceil(bytes.length / pieces);
    for (let i = 0; i < pieces; i++) {
      res.write(bytes.subarray(i * size, (i + 1) * size));
      await new Promise((resolve) => setTimeout(resolve, rule.link.kind === "trickle" ? rule.link.overMs / pieces : 0));
    }
    res.end();
  });
  await new Promise<void>((resolve) => proxy.listen(0, "127.0.0.1", resolve));
  const address = proxy.address();
  if (!address || typeof address === "string") throw new Error("proxy has no port");
  proxyUrl = `http://127.0.0.1:${address.port}`;
});
afterAll(async () => {
  proxy?.closeAllConnections();
  await new Promise((resolve) => proxy?.close(resolve));
  await peer?.close();
});

describe("a slow link", () => {
  it.concurrent("brings a 1,000,000-unit note trickled over 45 s", async () => {
    const body = `# Long\n${"long line of text\n".repeat(60_000)}`.slice(0, 1_000_000);
    const id = peer.control.act({ op: "create", body }).id as string;
    slow.set("long", { pattern: new RegExp(`^/notes/${id}$`), link: { kind: "trickle", overMs: 45_000 } });
    const d = await syncDevice({ ...peer, url: proxyUrl } as Peer, { device: "slow-link" });
    const started = Date.now();
    await d.engine.syncNow();
    expect(Date.now() - started).toBeGreaterThan(40_000);
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", error: null });
    expect(d.store.byServerId(id)?.body).toBe(body);
    d.engine.dispose();
  }, 120_000);

  it.concurrent("fails as offline once an answer has stopped moving for 30 s", async () => {
    // Another account's note: the other case's pull must not meet it.
    const id = peer.control.act({ op: "create", as: "bo", body: `# Stalled\n${"y".repeat(200_000)}` }).id as string;
    slow.set("stalled", { pattern: new RegExp(`^/notes/${id}$`), link: { kind: "stall", afterBytes: 50_000 } });
    const api = clientFor({ ...peer, url: proxyUrl } as Peer, "bo-token");
    const started = Date.now();
    const failure = await api.getNote(id).then(() => null, (error: unknown) => error);
    expect(failure).toBeInstanceOf(NetworkError);
    expect(Date.now() - started).toBeGreaterThanOrEqual(29_000);
    expect(Date.now() - started).toBeLessThan(45_000);
  }, 120_000);
});
