// Starts the local notes peer in-process for a test file, with a client signed in as a user.
import { createApiClient, type ApiClient, type ApiClientOptions } from "../src/api/client.ts";
import { apiRegistry } from "../src/api/contract.ts";
import { z } from "../src/api/zod.ts";
import { startPeer, type Peer, type PeerOptions } from "../../testing/peer/server.ts";

export type { Peer };

/** The contract's schema of an answer type ("Tag[]": an array of Tag). */
function answerSchema(type: string): z.ZodType {
  const array = type.endsWith("[]");
  const found = apiRegistry._idmap.get(array ? type.slice(0, -2) : type) as z.ZodType | undefined;
  if (!found) throw new Error(`the contract has no type ${type}`);
  return array ? z.array(found) : found;
}

/** Holds every answer of the peer to the client's contract: a mismatch fails the request. */
function checkAnswer(type: string, value: unknown): string[] | null {
  const checked = answerSchema(type).safeParse(value);
  return checked.success ? null : checked.error.issues.map((i) => (i.path.length ? `${i.path.join(".")}: ${i.message}` : i.message));
}

export async function startTestPeer(options: PeerOptions = {}): Promise<Peer> {
  return startPeer({ testMode: true, checkAnswer, ...options });
}

/** A client of the peer as `token`'s user, on device `deviceId`. */
export function clientFor(peer: Peer, token: string | null = "ada-token", extra: Partial<ApiClientOptions> = {}): ApiClient {
  return createApiClient({ baseUrl: peer.url, getToken: async () => token, deviceId: "device-one", ...extra });
}
