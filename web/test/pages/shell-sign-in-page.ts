// The native sign-in on the real shell, as the main window's root sets it up: `NativeAuth`
// on the shell's session-token store and external-link opener, fed by a `ShellEventRouter`.
// The driver reaches them on `window`; `signInStates` records every state the service took.
import { authCallbackParsers } from "../../src/auth/callback.ts";
import type { AuthState } from "../../src/auth/auth-state.ts";
import { NativeAuth } from "../../src/auth/native-auth.ts";
import { getAppInfo } from "../../src/shell/app-info.ts";
import { ShellEventRouter } from "../../src/shell/event-router.ts";
import { openExternal } from "../../src/shell/external.ts";
import { sessionTokenStore } from "../../src/shell/session-token-store.ts";

const page = window as unknown as Record<string, unknown>;
const states: AuthState[] = [];
page.signInStates = states;
try {
  const info = await getAppInfo();
  const auth = new NativeAuth({ apiBaseUrl: info.apiBaseUrl, secrets: sessionTokenStore, openUrl: openExternal });
  auth.subscribe((state) => states.push(state));
  await auth.init();
  const router = new ShellEventRouter(auth, { parsers: authCallbackParsers });
  await router.start();
  Object.assign(page, { auth, router, appInfo: info, signInReady: true });
} catch (error) {
  page.signInFailed = String(error);
}
