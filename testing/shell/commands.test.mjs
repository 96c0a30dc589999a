// The shell's commands as the page meets them in the real shell: answers, IpcError objects,
// the bridge's plain-text refusals (grant table, argument reading), and concurrent calls.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { startShell } from "./webdriver.mjs";

// The save dialog answers with this folder (the suggested name in it).
const saveDir = mkdtempSync(path.join(os.tmpdir(), "orvu-commands-saved-"));
let shell;
before(async () => {
  shell = await startShell({ binary: process.env.ORVU_BINARY, env: { ORVU_TEST_SAVE_DIALOG: saveDir } });
  await shell.waitFor("return document.readyState === 'complete' && !!window.__ORVU__");
});
after(async () => {
  await shell?.stop();
  rmSync(saveDir, { recursive: true, force: true });
});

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

// Every byte value, then seeded noise: made the same way in the page and here.
function archiveBytes(length) {
  const bytes = new Uint8Array(length);
  let seed = 7;
  for (let i = 0; i < length; i++) bytes[i] = i < 256 ? i : (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  return bytes;
}

test("save_export writes exactly the bytes given, as a Uint8Array or as a list of numbers, with the same checks", async () => {
  const expected = archiveBytes(300_000);
  const save = (fileName, form) =>
    shell.executeAsync(
      `const bytes = (${archiveBytes})(arguments[1]);
       window.__ORVU__.invoke("save_export", { fileName: arguments[0], bytes: ${form} }).then((v) => done(["ok", v]), (e) => done(["err", e]));`,
      [fileName, expected.length],
    );
  // Parts made one at a time, as an export hands its archive over: uneven, one empty.
  const parts = (cuts) =>
    `({ byteLength: bytes.length, *[Symbol.iterator]() { let at = 0; for (const cut of [${cuts}, bytes.length]) { yield bytes.subarray(at, cut); at = cut; } } })`;
  for (const [name, form] of [
    ["a Uint8Array", "bytes"],
    ["a list of numbers", "Array.from(bytes)"],
    ["a Uint8Array seen through a part of its buffer", "new Uint8Array(bytes.buffer, 0, bytes.length)"],
    ["parts made one at a time", parts("1, 1, 65_537, 200_000")],
  ]) {
    rmSync(path.join(saveDir, "bytes.zip"), { force: true });
    assert.deepEqual(await save("bytes.zip", form), ["ok", true], name);
    assert.ok(readFileSync(path.join(saveDir, "bytes.zip")).equals(Buffer.from(expected)), `${name}: the file holds other bytes`);
  }
  assert.deepEqual(readdirSync(saveDir), ["bytes.zip"]);

  // A large archive and a small one at once: their bytes cross the bridge side by side.
  const large = 100_000_000;
  const both = await shell.executeAsync(
    `const make = ${archiveBytes};
     const calls = [["large.zip", make(arguments[0])], ["small.zip", make(arguments[1])]].map(([fileName, bytes]) => window.__ORVU__.invoke("save_export", { fileName, bytes }));
     Promise.allSettled(calls).then((r) => done(r.map((x) => x.status === "fulfilled" ? ["ok", x.value] : ["err", String(x.reason)])));`,
    [large, 1_000],
  );
  assert.deepEqual(both, [["ok", true], ["ok", true]]);
  assert.ok(readFileSync(path.join(saveDir, "large.zip")).equals(Buffer.from(archiveBytes(large))), "the 100 MB archive holds other bytes");
  rmSync(path.join(saveDir, "large.zip"));
  // The same archive as parts larger than one message of the bridge, each made when asked for.
  const inParts = await shell.executeAsync(
    `const bytes = (${archiveBytes})(arguments[0]);
     const parts = { byteLength: bytes.length, *[Symbol.iterator]() { for (let at = 0; at < bytes.length; at += 7_000_001) yield bytes.slice(at, at + 7_000_001); } };
     window.__ORVU__.invoke("save_export", { fileName: "large.zip", bytes: parts }).then((v) => done(["ok", v]), (e) => done(["err", String(e)]));`,
    [large],
  );
  assert.deepEqual(inParts, ["ok", true]);
  assert.ok(readFileSync(path.join(saveDir, "large.zip")).equals(Buffer.from(archiveBytes(large))), "the 100 MB archive in parts holds other bytes");
  assert.ok(readFileSync(path.join(saveDir, "small.zip")).equals(Buffer.from(archiveBytes(1_000))), "the small archive holds other bytes");
  rmSync(path.join(saveDir, "large.zip"));
  rmSync(path.join(saveDir, "small.zip"));

  const refusals = await shell.executeAsync(`
    const invoke = window.__ORVU__.invoke;
    const calls = [
      invoke("save_export", { fileName: "empty.zip", bytes: new Uint8Array(0) }),
      invoke("save_export", { fileName: ".zip", bytes: new Uint8Array(0) }),
      invoke("save_export", { bytes: new Uint8Array([1]) }),
      // Members the page leaves undefined are left out, as JSON leaves them out.
      invoke("save_export", { fileName: "a.zip", bytes: new Uint8Array([1]), note: undefined, extra: () => 1 }),
      invoke("open_external", { url: new Uint8Array([104]) }),
    ];
    Promise.allSettled(calls).then((r) => done(r.map((x) => x.status === "fulfilled" ? ["ok", x.value] : ["err", x.reason])));`);
  assert.deepEqual(refusals, [
    ["err", { kind: "invalidInput", message: "the export is empty" }],
    ["err", { kind: "invalidInput", message: "the file name must be a plain name ending in .zip" }],
    ["err", "invalid args `fileName` for command `save_export`: command save_export missing required key fileName"],
    ["ok", true],
    ["err", "invalid args `url` for command `open_external`: invalid type: sequence, expected a string"],
  ]);
  assert.deepEqual(readFileSync(path.join(saveDir, "a.zip")), Buffer.from([1]));

  // A part that is not bytes fails the call in the page, and nothing is written.
  const badPart = await shell.executeAsync(`
    const parts = { byteLength: 4, *[Symbol.iterator]() { yield new Uint8Array([1, 2]); yield [3, 4]; } };
    window.__ORVU__.invoke("save_export", { fileName: "bad.zip", bytes: parts }).then((v) => done(["ok", v]), (e) => done(["err", String(e)]));`);
  assert.deepEqual(badPart, ["err", "TypeError: an archive's parts must be Uint8Arrays"]);
  assert.ok(!existsSync(path.join(saveDir, "bad.zip")), "nothing is written for a failed call");
});
