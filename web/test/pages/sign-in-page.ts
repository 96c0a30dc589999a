// The sign-in services in a real page. The native one gets a secret store that the test keeps
// outside the pages (`secretStore`, bound into every page of its context), so the pages share
// it as the app's windows share the keyring: one answer for every page at every moment.
import { DevAuth } from "../../src/auth/dev-auth.ts";
import { NativeAuth } from "../../src/auth/native-auth.ts";
import type { AuthCallback } from "../../src/auth/callback.ts";

type SecretStoreBinding = (op: "get" | "set" | "clear", value?: string) => Promise<string | null>;
const binding = () => (window as unknown as { secretStore: SecretStoreBinding }).secretStore;
const secrets = {
  get: () => binding()("get"),
  async set(token: string) {
    await binding()("set", token);
  },
  async clear() {
    await binding()("clear");
  },
};

const page = window as unknown as Record<string, unknown>;
const opened: string[] = [];
let auth: NativeAuth | DevAuth | null = null;

Object.assign(page, {
  async native(apiBaseUrl: string) {
    auth = new NativeAuth({ apiBaseUrl, secrets, openUrl: async (url) => (opened.push(url), true) });
    await auth.init();
    return auth.getState();
  },
  async dev() {
    auth = new DevAuth();
    await auth.init();
    return auth.getState();
  },
  opened: () => opened,
  state: () => auth!.getState(),
  signIn: () => auth!.signIn(),
  signOut: () => auth!.signOut(),
  getToken: () => auth!.getToken(),
  handleCallback: (callback: AuthCallback) => auth!.handleCallback(callback),
  /** GET /api/v1/me with the service's token, as the API client would send it. */
  async me(apiBaseUrl: string) {
    const token = await auth!.getToken();
    const res = await fetch(new URL("/api/v1/me", apiBaseUrl), { headers: token ? { authorization: `Bearer ${token}` } : {}, credentials: "omit" });
    return res.ok ? (await res.json()).name : res.status;
  },
  hasLocks: () => "locks" in navigator,
  ready: true,
});
