// Sign-in in the real shell (development build, a test page with the native sign-in on the real
// bridge): the authorization page opens in the session's browser (the stand-in), its answer
// comes back as an orvu:// link through the desktop entry, a second launch and the deep-link
// event, and the session lands in the keyring. The tests run in order on one session.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startSignInSession } from "./sign-in-session.mjs";

let session;
before(async () => {
  session = await startSignInSession();
  await session.start();
});
after(() => session?.stop());

const me = async (token) => {
  const res = await fetch(`${session.peer.url}/api/v1/me`, { headers: { authorization: `Bearer ${token}` } });
  return res.ok ? (await res.json()).name : res.status;
};

test("signs in through the system browser; the session is kept in the keyring", async () => {
  assert.deepEqual(await session.state(), { status: "signedOut" });
  // Windows serialise their refreshes with a Web Lock: the web view must offer them.
  assert.equal(await session.shell.execute("return typeof navigator.locks?.request"), "function");
  session.browser.choose({ account: "ada" });
  assert.equal(await session.signIn(), true);
  const [visit] = await session.browser.waitForVisits(1);
  assert.equal(visit.error, undefined, visit.error);
  await session.waitForState("signedIn");
  // The page the browser opened is the authorization URL the service built.
  const awaiting = (await session.states()).find((s) => s.status === "awaitingBrowser");
  assert.equal(awaiting.opened, true);
  assert.equal(visit.url, awaiting.url);
  assert.ok(visit.url.startsWith(`${session.peer.url}/api/auth/oauth2/authorize?response_type=code&client_id=orvu-native&`));
  assert.equal(visit.status, 200);
  // The demo configuration: the development account first, then the two for trying sharing.
  assert.deepEqual(visit.accounts, ["Dev User", "Ada Lovelace", "Bo Marsh"]);
  const stored = session.keyring();
  assert.deepEqual(Object.keys(stored), ["accessToken", "refreshToken", "expiresAt"]);
  assert.equal(await me(stored.accessToken), "Ada Lovelace");
});

test("a restart is signed in without the browser", async () => {
  await session.restart();
  assert.deepEqual(await session.state(), { status: "signedIn" });
  assert.equal(session.browser.visits().length, 1);
});

test("signing out revokes at the peer and empties the keyring entry", async () => {
  const { accessToken, refreshToken } = session.keyring();
  assert.equal(await session.signOut(), true);
  assert.deepEqual(await session.state(), { status: "signedOut" });
  assert.equal(session.keyring(), null);
  const { requests } = await session.peer.control("requests");
  const revoked = requests.filter((r) => r.path === "/api/auth/oauth2/revoke");
  assert.deepEqual(revoked.map((r) => [r.status, r.body.token]), [[200, refreshToken]]);
  assert.equal(await me(accessToken), 401);
});

test("Deny in the browser is told as cancelled", async () => {
  session.browser.choose({ deny: true });
  await session.signIn();
  const visits = await session.browser.waitForVisits(2);
  assert.equal(visits[1].error, undefined, visits[1].error);
  assert.match(visits[1].callback, /^orvu:\/\/auth\/callback\?error=access_denied&state=/);
  const state = await session.waitForState("signedOut");
  assert.deepEqual(state, { status: "signedOut", error: "Sign-in was cancelled in the browser." });
  assert.equal(session.keyring(), null);
});

test("an answer naming another issuer is refused", async () => {
  session.browser.choose({ account: "ada", iss: "http://127.0.0.1:9/api/auth" });
  await session.signIn();
  await session.browser.waitForVisits(3);
  const state = await session.waitForState("signedOut");
  assert.deepEqual(state, { status: "signedOut", error: "That sign-in came from a different server. Try again." });
  assert.equal(session.keyring(), null);
  const { requests } = await session.peer.control("requests");
  assert.equal(requests.filter((r) => r.path === "/api/auth/oauth2/token").length, 1, "only the first sign-in exchanged a code");
});
