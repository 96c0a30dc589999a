// The shell's commands as the page meets them in the real shell: answers, IpcError objects,
// the bridge's plain-text refusals (grant table, argument reading), and concurrent calls.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startShell } from "./webdriver.mjs";

let shell;
before(async () => {
  shell = await startShell({ binary: process.env.ORVU_BINARY });
  await shell.waitFor("return document.readyState === 'complete' && !!window.__ORVU__");
});
after(() => shell?.stop());

// Settles one call in the page: ["ok", value] or ["err", value, typeof value].
const call = (command, args) =>
  shell.executeAsync(
    `window.__ORVU__.invoke(arguments[0], arguments[1]).then(
       (v) => done(["ok", v === undefined ? "undefined" : v]),
       (e) => done(["err", e instanceof Error ? "Error: " + e.message : e, typeof e]));`,
    [command, args ?? {}],
  );

const KINDS = ["invalidInput", "secureStorageUnavailable", "secureStorageDenied", "internal"];

test("app_info resolves with the application information, members in order", async () => {
  const [status, info] = await call("app_info");
  assert.equal(status, "ok", JSON.stringify(info));
  // Member order is read in the page: the driver's copy of a returned object does not keep it.
  const [keys, chromeKeys] = await shell.executeAsync(
    `window.__ORVU__.invoke("app_info").then((i) => done([Object.keys(i), Object.keys(i.windowChrome)]), done);`,
  );
  assert.deepEqual(keys, [
    "productName", "version", "platform", "deepLinkSchemes", "apiBaseUrl", "apiBaseUrlIsDefault",
    "secureStorageAvailable", "windowChrome",
  ]);
  assert.equal(info.platform, "linux");
  assert.deepEqual(info.windowChrome, { titleBar: "native", backdrop: "none", settings: "window" });
  assert.deepEqual(chromeKeys, ["titleBar", "backdrop", "settings"]);
});

test("a command's own failure rejects with the IpcError object", async () => {
  // Well-formed, so the bridge lets it through; ⌃ is refused outside macOS by the command.
  const combo = { primary: false, ctrl: true, alt: false, shift: false, key: "KeyN" };
  const [status, error, type] = await call("set_menu_shortcuts", { shortcuts: { newNote: combo } });
  assert.equal(status, "err");
  assert.equal(type, "object");
  assert.deepEqual(Object.keys(error), ["kind", "message"]);
  assert.ok(KINDS.includes(error.kind), error.kind);
  assert.equal(typeof error.message, "string");
});

test("the bridge's refusals reject with plain strings", async () => {
  const cases = [
    { name: "a name in other letter case", command: "App_info", args: {}, text: "Command App_info not allowed by ACL" },
    {
      name: "a missing argument",
      command: "open_external",
      args: {},
      text: "invalid args `url` for command `open_external`: command open_external missing required key url",
    },
    {
      name: "an argument of the wrong type",
      command: "session_token_set",
      args: { token: 42 },
      text: "invalid args `token` for command `session_token_set`: invalid type: integer `42`, expected a string",
    },
    {
      name: "a shortcut map with an unknown item",
      command: "set_menu_shortcuts",
      args: { shortcuts: { newNote: null, quit: null } },
      text:
        "invalid args `shortcuts` for command `set_menu_shortcuts`: unknown field `quit`, expected one of " +
        "`newNote`, `find`, `settings`, `toggleSidebar`, `exportNotes`",
    },
    {
      name: "a byte out of range",
      command: "save_export",
      args: { fileName: "notes.zip", bytes: [80, 75, 300] },
      text: "invalid args `bytes` for command `save_export`: invalid value: integer `300`, expected u8",
    },
  ];
  for (const c of cases) assert.deepEqual(await call(c.command, c.args), ["err", c.text, "string"], c.name);
});

test("concurrent calls all answer, each with its own value", async () => {
  const [info] = await call("app_info").then(([, v]) => [v]);
  const answers = await shell.executeAsync(`
    const invoke = window.__ORVU__.invoke;
    const calls = [
      invoke("session_token_get"),
      invoke("session_token_set", { token: 7 }),
      invoke("app_info"),
      invoke("take_pending_deep_links"),
      ...Array.from({ length: 16 }, () => invoke("app_info")),
    ];
    Promise.allSettled(calls).then((r) => done(r.map((x) => x.status === "fulfilled" ? ["ok", x.value] : ["err", x.reason])));`);
  assert.equal(answers.length, 20);
  assert.deepEqual(answers[0], ["ok", null], "no token is stored in this session");
  assert.deepEqual(answers[1], [
    "err",
    "invalid args `token` for command `session_token_set`: invalid type: integer `7`, expected a string",
  ]);
  assert.equal(info.productName, "Orvu");
  assert.equal(info.platform, "linux");
  assert.match(info.version, /^\d+\.\d+\.\d+/);
  assert.deepEqual(answers[2], ["ok", info]);
  assert.deepEqual(answers[3], ["ok", []]);
  for (const [i, answer] of answers.slice(4).entries()) assert.deepEqual(answer, ["ok", info], `app_info call ${i}`);
});
