// Makes testing/shell/stand-in-browser.mjs the web browser of a session.sh session, beside
// Orvu's own desktop entry (scripts/register-scheme.sh), so that what the app opens in "the
// system browser" reaches the stand-in and the orvu:// answer it opens reaches the app:
//
//   const browser = installStandInBrowser({ binary: process.env.ORVU_DEV_BINARY });
//   browser.choose({ account: "ada" });   // or { deny: true }, or { account, iss: "http://…" }
//   … the app opens the sign-in page …
//   const [visit] = await browser.waitForVisits(1);   // { url, status, callback }
//
// Both desktop entries go into the session's XDG_DATA_HOME/applications and the defaults into
// its XDG_CONFIG_HOME/mimeapps.list. Install before starting the shell: the desktop's list of
// applications is read when a process first asks for it.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.join(here, "..", "..");
const entryId = "orvu-stand-in-browser.desktop";
const orvuEntryId = "app.orvunotes.desktop.desktop";

// An Exec argument in double quotes, escaped as the desktop entry format asks (as
// register-scheme.sh does it).
const quoted = (text) => `"${text.replace(/[\\"`$]/g, (c) => `\\${c}`).replace(/\\/g, "\\\\")}"`;

function setDefaults(file, defaults) {
  const lines = existsSync(file) ? readFileSync(file, "utf8").split("\n") : [];
  const kept = [];
  let section = "";
  for (const line of lines) {
    if (/^\[.*\]$/.test(line.trim())) section = line.trim();
    const key = line.split("=")[0].trim();
    if (section === "[Default Applications]" && key in defaults) continue;
    kept.push(line);
  }
  let at = kept.findIndex((l) => l.trim() === "[Default Applications]");
  if (at < 0) {
    while (kept.length && kept.at(-1) === "") kept.pop();
    if (kept.length) kept.push("");
    kept.push("[Default Applications]");
    at = kept.length - 1;
  }
  kept.splice(at + 1, 0, ...Object.entries(defaults).map(([k, v]) => `${k}=${v}`));
  writeFileSync(file, kept.join("\n").replace(/\n*$/, "\n"));
}

/** Installs the stand-in as the session's http(s) handler and `binary` as the orvu:// one. */
export function installStandInBrowser({ binary }) {
  const session = process.env.ORVU_SESSION_DIR;
  if (!session) throw new Error("installStandInBrowser runs inside testing/shell/session.sh");
  const dir = path.join(session, "stand-in-browser");
  mkdirSync(dir, { recursive: true });
  const registered = spawnSync(path.join(source, "scripts", "register-scheme.sh"), [binary], { encoding: "utf8" });
  if (registered.status !== 0) throw new Error(`register-scheme.sh failed: ${registered.stderr}`);

  const apps = path.join(process.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const exec = [process.execPath, path.join(here, "stand-in-browser.mjs"), "--dir", dir].map(quoted).join(" ");
  writeFileSync(
    path.join(apps, entryId),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Stand-in browser",
      `Exec=${exec} %u`,
      "Terminal=false",
      "NoDisplay=true",
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
      "",
    ].join("\n"),
  );
  mkdirSync(process.env.XDG_CONFIG_HOME, { recursive: true });
  setDefaults(path.join(process.env.XDG_CONFIG_HOME, "mimeapps.list"), {
    "x-scheme-handler/http": entryId,
    "x-scheme-handler/https": entryId,
    "x-scheme-handler/orvu": orvuEntryId,
  });

  const visitsFile = path.join(dir, "visits.jsonl");
  const visits = () =>
    existsSync(visitsFile)
      ? readFileSync(visitsFile, "utf8")
          .split("\n")
          .filter(Boolean)
          .map((l) => JSON.parse(l))
      : [];
  return {
    dir,
    /** What the stand-in does on the next authorize pages: {account}, {deny: true}, optional iss. */
    choose(choice) {
      writeFileSync(path.join(dir, "choice.json"), JSON.stringify(choice));
    },
    visits,
    /** Waits until the stand-in has finished `count` visits in all; answers them. */
    async waitForVisits(count, timeoutMs = 60_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const seen = visits();
        if (seen.length >= count) return seen;
        if (Date.now() > deadline) throw new Error(`the stand-in browser made ${seen.length} of ${count} visits`);
        await sleep(100);
      }
    },
  };
}
