// Starts the local notes peer in-process for a test file, with a client signed in as a user.
import { createApiClient, type ApiClient, type ApiClientOptions } from "../src/api/client.ts";
import { startPeer, type Peer, type PeerOptions } from "../../testing/peer/server.ts";

export type { Peer };

export async function startTestPeer(options: PeerOptions = {}): Promise<Peer> {
  return startPeer({ testMode: true, ...options });
}

/** A client of the peer as `token`'s user, on device `deviceId`. */
export function clientFor(peer: Peer, token: string | null = "ada-token", extra: Partial<ApiClientOptions> = {}): ApiClient {
  return createApiClient({ baseUrl: peer.url, getToken: async () => token, deviceId: "device-one", ...extra });
}
