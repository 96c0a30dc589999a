// Helpers for sign-in tests in Node: a fake secret store that fails as the shell does, the
// browser step done by fetch against the peer's authorize page, and a fetch whose answers a
// test lets through when it wants.
import type { AuthCallback } from "../src/auth/callback.ts";
import { IpcFailure } from "../src/shell/commands.ts";
import type { IpcErrorKind } from "../src/shell/bindings.ts";
import type { Peer } from "./peer-harness.ts";

const kindMessages: Record<IpcErrorKind, string> = {
  secureStorageUnavailable: "secure storage is unavailable: no Secret Service",
  secureStorageDenied: "secure storage is locked or access was denied",
  internal: "secure storage failed: broken",
  invalidInput: "invalid session token: token is empty",
};

export const ipcFailure = (kind: IpcErrorKind) => new IpcFailure({ kind, message: kindMessages[kind] });

export interface FakeSecrets {
  value: string | null;
  /** A kind makes that operation fail with the shell's failure of that kind. */
  failing: { get?: IpcErrorKind; set?: IpcErrorKind; clear?: IpcErrorKind };
  writes: string[];
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  clear(): Promise<void>;
}

export function fakeSecrets(value: string | null = null): FakeSecrets {
  const secrets: FakeSecrets = {
    value,
    failing: {},
    writes: [],
    async get() {
      if (secrets.failing.get) throw ipcFailure(secrets.failing.get);
      return secrets.value;
    },
    async set(token) {
      if (secrets.failing.set) throw ipcFailure(secrets.failing.set);
      secrets.writes.push(token);
      secrets.value = token;
    },
    async clear() {
      if (secrets.failing.clear) throw ipcFailure(secrets.failing.clear);
      secrets.writes.push("<clear>");
      secrets.value = null;
    },
  };
  return secrets;
}

/** The callback the shell would hand on for an orvu://auth/callback address. */
export function callbackOf(location: string): AuthCallback {
  const query = new URL(location).searchParams;
  return { state: query.get("state") ?? "", code: query.get("code"), iss: query.get("iss"), error: query.get("error") };
}

/**
 * What the system browser does with the authorization URL: loads the page, then continues as
 * the account with that first name (or Deny); answers the address it was sent back to.
 */
export async function browse(peer: Peer, url: string, choice = "ada"): Promise<string> {
  const page = await fetch(url, { redirect: "manual" });
  if (page.status !== 200) {
    const location = page.headers.get("location");
    if (location) return location;
    throw new Error(`authorize page answered ${page.status}: ${await page.text()}`);
  }
  const html = await page.text();
  const form = new URLSearchParams({ request: /name="request" value="([^"]+)"/.exec(html)![1] });
  if (choice === "deny") form.set("deny", "1");
  else form.set("account", peer.state.data.users.find((u) => u.name.split(" ")[0].toLowerCase() === choice)!.id);
  const answer = await fetch(new URL("/api/auth/oauth2/authorize", url), { method: "POST", body: form, redirect: "manual" });
  return answer.headers.get("location")!;
}

/** A fetch that holds answers back until `release` while `holding` is set. */
export function gatedFetch() {
  let open: () => void = () => {};
  let gate: Promise<void> | null = null;
  const gated = {
    held: 0,
    hold() {
      gate = new Promise<void>((resolve) => (open = resolve));
    },
    release() {
      gate = null;
      open();
    },
    fetch: (async (input: RequestInfo | URL, init?: RequestInit) => {
      const response = await fetch(input, init);
      const waiting = gate;
      if (waiting) {
        gated.held++;
        await waiting;
      }
      return response;
    }) as typeof fetch,
  };
  return gated;
}

/** The token endpoint's requests the peer saw, by grant type. */
export function tokenRequests(peer: Peer, grantType?: string) {
  return peer.control
    .requests()
    .requests.filter((r) => r.path === "/api/auth/oauth2/token")
    .filter((r) => grantType === undefined || (r.body as Record<string, string>)?.grant_type === grantType);
}

export function revokeRequests(peer: Peer) {
  return peer.control.requests().requests.filter((r) => r.path === "/api/auth/oauth2/revoke");
}
