// A device with a live session for tests: a sync device of the peer plus the window's
// collaboration transport and live-session controller, wired as the session services wire them.
import { LiveSessionController, type LiveSessionDependencies } from "../src/collab/live-session.ts";
import { LiveTransport } from "../src/collab/live-transport.ts";
import { NodeWebSocket } from "./collab-client.ts";
import type { Peer } from "./peer-harness.ts";
import { syncDevice, type SyncDeviceOptions } from "./sync-device.ts";

export async function liveDevice(peer: Peer, options: SyncDeviceOptions & { me?: { id: string; name: string } | null; now?: () => number } = {}) {
  const device = await syncDevice(peer, options);
  const token = options.token ?? "ada-token";
  const user = peer.state.userByToken(token);
  const me = options.me !== undefined ? options.me : user ? { id: user.id, name: user.name } : null;
  const transport = new LiveTransport({ apiBaseUrl: peer.url, getToken: async () => token, WebSocket: NodeWebSocket });
  const connects: string[] = [];
  const counted = { connect: (id: string) => (connects.push(id), transport.connect(id)) };
  const notices: string[] = [];
  const remote: { key: string; humanActive: boolean }[] = [];
  const page = new EventTarget();
  const deps: LiveSessionDependencies = {
    transport: counted,
    store: device.store,
    online: () => !["offline", "signedOut"].includes(device.engine.getStatus().phase),
    subscribeOnline: device.engine.subscribe,
    me: () => me,
    appearance: () => "light",
    onReleasedPending: () => void device.engine.syncNow(),
    onConnectionLost: () => void device.engine.syncNow(),
    onNotice: (text) => notices.push(text),
    onRemoteText: (key, humanActive) => remote.push({ key, humanActive }),
    now: options.now,
    events: page,
  };
  const live = new LiveSessionController(deps);
  const close = () => {
    live.dispose();
    transport.dispose();
    device.engine.dispose();
  };
  return { ...device, transport, live, connects, notices, remote, page, close };
}

export type LiveDevice = Awaited<ReturnType<typeof liveDevice>>;
