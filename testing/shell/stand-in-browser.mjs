#!/usr/bin/env node
// The session's web browser in end-to-end tests: the desktop opens every http(s) address with
// it (testing/shell/default-browser.mjs installs it). It loads the address and, when it is the
// notes peer's authorize page, chooses as the test told it: an account, Deny, or an account
// with a foreign issuer put into the answer. The answer, an orvu:// address, goes to `gio open`
// in a clean environment, so it takes the road a real browser's would: the desktop entry of
// Orvu, a second launch, the single-instance hand-over and the deep-link event.
//
//   stand-in-browser.mjs --dir DIR URL
//
// DIR holds `choice.json` ({account} | {deny: true}, plus an optional `iss`), written by the
// test, and `visits.jsonl`, one line per address opened: {url, status, accounts (the names the
// page offered), engineSettings (the names of the web engine's variables it was started with),
// callback?, error?}.
import { spawnSync } from "node:child_process";
import { appendFileSync, existsSync, readFileSync } from "node:fs";
import path from "node:path";

const args = process.argv.slice(2);
const dir = args[args.indexOf("--dir") + 1];
const url = args.at(-1);
const visit = { url, status: 0, engineSettings: Object.keys(process.env).filter((name) => name.startsWith("JSC_")) };

function finish(extra) {
  appendFileSync(path.join(dir, "visits.jsonl"), JSON.stringify({ ...visit, ...extra }) + "\n");
}

try {
  const choiceFile = path.join(dir, "choice.json");
  const choice = existsSync(choiceFile) ? JSON.parse(readFileSync(choiceFile, "utf8")) : null;
  const page = await fetch(url, { redirect: "manual", signal: AbortSignal.timeout(30_000) });
  visit.status = page.status;
  const html = await page.text();
  const request = /name="request" value="([^"]+)"/.exec(html)?.[1];
  const buttons = [...html.matchAll(/name="account" value="([^"]+)">Continue as ([^<]*)</g)];
  visit.accounts = buttons.map((b) => b[2]);
  if (!choice || !request) {
    finish({});
  } else {
    const form = new URLSearchParams({ request });
    if (choice.deny) form.set("deny", "1");
    else {
      // The account whose button says "Continue as <name>" with that first name.
      const found = buttons.find((b) => b[2].split(" ")[0].toLowerCase() === String(choice.account).toLowerCase());
      if (!found) throw new Error(`no account ${choice.account} on the page`);
      form.set("account", found[1]);
    }
    const action = /<form method="post" action="([^"]+)"/.exec(html)?.[1] ?? "";
    const answer = await fetch(new URL(action, url), {
      method: "POST",
      body: form,
      redirect: "manual",
      signal: AbortSignal.timeout(30_000),
    });
    let callback = answer.headers.get("location");
    if (!callback) throw new Error(`the choice answered ${answer.status} without a redirect`);
    if (choice.iss) {
      const changed = new URL(callback);
      changed.searchParams.set("iss", choice.iss);
      callback = changed.href;
    }
    // What the test harness set for the shell it drives must not reach the app started here.
    const env = { ...process.env };
    delete env.ORVU_AUTOMATION;
    delete env.WEBKIT_INSPECTOR_SERVER;
    const opened = spawnSync("gio", ["open", callback], { env, encoding: "utf8", timeout: 60_000 });
    if (opened.status !== 0) throw new Error(`gio open ended with ${opened.status}: ${opened.stderr}`);
    finish({ callback });
  }
} catch (error) {
  finish({ error: String(error?.message ?? error) });
  process.exitCode = 1;
}
