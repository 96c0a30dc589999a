// session.sh: --no-secret-service
// Sign-in in the real shell on a desktop without a Secret Service: the sign-in still completes
// and lasts for the run; the next start says that the sign-in cannot be kept.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startSignInSession } from "./sign-in-session.mjs";

let session;
before(async () => {
  session = await startSignInSession();
  await session.start();
});
after(() => session?.stop());

const unavailable = "Secure storage is unavailable on this computer, so you will need to sign in each time.";

test("signs in for the run, and the next start shows the storage text", async () => {
  assert.equal(await session.shell.executeAsync("window.__ORVU__.invoke('app_info').then((i) => done(i.secureStorageAvailable))"), false);
  assert.deepEqual(await session.state(), { status: "signedOut", error: unavailable });
  session.browser.choose({ account: "ada" });
  await session.signIn();
  await session.browser.waitForVisits(1);
  await session.waitForState("signedIn");
  const token = await session.shell.executeAsync("window.auth.getToken().then(done)");
  const res = await fetch(`${session.peer.url}/api/v1/me`, { headers: { authorization: `Bearer ${token}` } });
  assert.equal((await res.json()).name, "Ada Lovelace");

  await session.restart();
  assert.deepEqual(await session.state(), { status: "signedOut", error: unavailable });
});
