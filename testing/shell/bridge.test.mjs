// The command bridge in the real shell: admission by the grant table before anything else,
// the reply forms the page relies on, and refusal of calls that do not come from the top
// document of the application's own origin.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startShell } from "./webdriver.mjs";

const logFile = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs", "Orvu.log");
const readLog = () => (existsSync(logFile) ? readFileSync(logFile, "utf8") : "");

let shell;
before(async () => {
  shell = await startShell({ binary: process.env.ORVU_BINARY });
});
after(() => shell?.stop());

// Settles a call in the page and reports how: ["ok", value] or ["err", value, its type].
const settle = (call) => `
  Promise.resolve().then(() => ${call}).then(
    (v) => done(["ok", v === undefined ? "undefined" : v]),
    (e) => done(["err", e instanceof Error ? "Error: " + e.message : e, typeof e]));`;

test("the shell flag and the window label are on the global object", async () => {
  const seen = await shell.execute(`return [window.__ORVU_SHELL__, window.__ORVU__.windowLabel,
    Object.isFrozen(window.__ORVU__), (() => { try { window.__ORVU_SHELL__ = false; } catch {} return window.__ORVU_SHELL__; })()]`);
  assert.deepEqual(seen, [true, "main", true, true]);
});

test("calls outside the grant table reject with the plain ACL text", async () => {
  const cases = [
    { name: "emitting an event (granted to no window)", cmd: "plugin:event|emit", args: { event: "orvu-relay", payload: {} } },
    { name: "an unknown command", cmd: "delete_everything", args: {} },
    { name: "a known command in other letter case", cmd: "App_info", args: {} },
    { name: "a window command granted to the Settings window only", cmd: "plugin:window|close", args: {} },
    // The page's own caption offers these only where a shell grants them; this one grants neither.
    { name: "minimizing the window", cmd: "plugin:window|minimize", args: {} },
    { name: "asking whether the window is maximized", cmd: "plugin:window|is_maximized", args: {} },
    { name: "a plugin command no table lists", cmd: "plugin:shell|open", args: { path: "https://example.com" } },
    // Admission comes first, whatever the name is made of.
    { name: "a name with a blank", cmd: "app info", args: {} },
    { name: "a name with a letter outside ASCII", cmd: "app_infö", args: {} },
    { name: "a name with a line break", cmd: "app_info\n", args: {} },
    { name: "a 200-character name", cmd: "a".repeat(200), args: {} },
    { name: "an empty name", cmd: "", args: {} },
  ];
  for (const c of cases) {
    const answer = await shell.executeAsync(settle(`window.__ORVU__.invoke(${JSON.stringify(c.cmd)}, ${JSON.stringify(c.args)})`));
    assert.deepEqual(answer, ["err", `Command ${c.cmd} not allowed by ACL`, "string"], c.name);
  }
  assert.equal(await shell.execute("return document.readyState"), "complete", "the refused close left the window open");
});

test("an admitted command reads its own arguments, whatever the page sent", async () => {
  const cases = [
    { name: "null to a command without arguments", call: `window.__ORVU__.invoke("app_info", null).then((i) => i.productName)`, expected: ["ok", "Orvu"] },
    {
      name: "null to a command with a key",
      call: `window.__ORVU__.invoke("set_api_base_url", null)`,
      expected: ["err", "invalid args `url` for command `set_api_base_url`: command set_api_base_url missing required key url", "string"],
    },
    {
      name: "a string as the arguments",
      call: `window.__ORVU__.invoke("open_external", "https://example.com/")`,
      expected: ["err", "invalid args `url` for command `open_external`: command open_external missing required key url", "string"],
    },
  ];
  for (const c of cases) assert.deepEqual(await shell.executeAsync(settle(c.call)), c.expected, c.name);
});

test("an admitted command reaches the dispatcher and its error rejects with the object", async () => {
  const answer = await shell.executeAsync(settle(`window.__ORVU__.invoke("set_api_base_url", { url: "ftp://files.example" })`));
  assert.equal(answer[0], "err");
  assert.equal(answer[2], "object");
  assert.deepEqual(answer[1], { kind: "invalidInput", message: "scheme `ftp` is not supported, use https" });
});

test("framework commands: window commands and listening answer, bad arguments are named", async () => {
  const cases = [
    { name: "show", call: `window.__ORVU__.invoke("plugin:window|show")`, expected: ["ok", null] },
    { name: "focus", call: `window.__ORVU__.invoke("plugin:window|set_focus", {})`, expected: ["ok", null] },
    { name: "listen then unlisten", call: `window.__ORVU__.listen("app-info-changed", () => {}).then((stop) => stop())`, expected: ["ok", null] },
    {
      name: "listen without a handler id",
      call: `window.__ORVU__.invoke("plugin:event|listen", { event: "app-info-changed" })`,
      expected: ["err", "invalid args `handler` for command `plugin:event|listen`: command plugin:event|listen missing required key handler", "string"],
    },
    {
      name: "listen to an invalid event name",
      call: `window.__ORVU__.invoke("plugin:event|listen", { event: "a b", handler: 1 })`,
      expected: ["err", "invalid args `event` for command `plugin:event|listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.", "string"],
    },
    {
      name: "a window command given arguments",
      call: `window.__ORVU__.invoke("plugin:window|show", { label: "settings" })`,
      expected: ["err", "invalid args `label` for command `plugin:window|show`: the command takes no arguments", "string"],
    },
  ];
  for (const c of cases) assert.deepEqual(await shell.executeAsync(settle(c.call)), c.expected, c.name);
});

test("every call is answered, also concurrent and malformed ones", async () => {
  const answer = await shell.executeAsync(`
    const raw = window.webkit.messageHandlers.orvu;
    const calls = [
      window.__ORVU__.invoke("open_settings"),
      window.__ORVU__.invoke("plugin:window|show"),
      window.__ORVU__.invoke("nope"),
      raw.postMessage("not json"),
      raw.postMessage(JSON.stringify({ cmd: "app_info", args: {} })),
      raw.postMessage(42),
    ];
    Promise.allSettled(calls).then((r) => done(r.map((x) => x.status === "fulfilled" ? x.value : { rejected: x.reason })));`);
  assert.equal(answer.length, 6);
  assert.deepEqual(answer.slice(0, 3), ["window", null, { rejected: "Command nope not allowed by ACL" }]);
  assert.deepEqual(answer.slice(3), [
    { ok: false, value: "invalid message" },
    { ok: false, value: "invalid message" },
    { ok: false, value: "invalid message" },
  ]);
});

test("a frame gets no bridge, and a call from it is refused", async () => {
  const answer = await shell.executeAsync(`
    // The policy refuses every framed document; an empty frame still has a window of its own.
    const frame = document.createElement("iframe");
    document.body.append(frame);
    const w = frame.contentWindow;
    const result = { flag: w.__ORVU_SHELL__ === true, api: typeof w.__ORVU__ };
    const handler = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.orvu;
    if (!handler) done({ ...result, reply: "no handler" });
    // A frame cannot know the top document's secret: it has to guess.
    else handler.postMessage(JSON.stringify({ token: "guess", cmd: "app_info", args: {} }))
      .then((reply) => done({ ...result, reply }), (e) => done({ ...result, reply: String(e) }));`);
  assert.equal(answer.flag, false);
  assert.equal(answer.api, "undefined");
  // The engine exposes the message handler to frames too: the shell's check is what refuses.
  assert.deepEqual(answer.reply, { ok: false, value: "Command app_info not allowed by ACL" });
});

test("a message nested 100,000 levels deep from a frame is refused, and the shell lives on", async () => {
  // Copied recursively before its token was checked, it overflowed the main thread's stack.
  const answer = await shell.executeAsync(`
    const frame = document.createElement("iframe");
    document.body.append(frame);
    const handler = frame.contentWindow.webkit.messageHandlers.orvu;
    const deep = '{"token":"x","cmd":"app_info","args":' + "[".repeat(100000) + "]".repeat(100000) + "}";
    handler.postMessage(deep)
      .then((reply) => window.__ORVU__.invoke("app_info").then((info) => done({ reply, product: info.productName })))
      .catch((e) => done({ error: String(e) }));`);
  assert.deepEqual(answer, { reply: { ok: false, value: "invalid message" }, product: "Orvu" });
});

test("a document of another origin gets no bridge, and its call is refused", async () => {
  // A loopback server stands for any other origin: its page must not even load in the window.
  const hits = [];
  const server = http.createServer((request, response) => {
    hits.push(request.url);
    response.setHeader("content-type", "text/html");
    response.end("<p>elsewhere</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const other = `http://127.0.0.1:${server.address().port}`;
  try {
    const opened = await shell.executeAsync(`
      const frame = document.createElement("iframe");
      frame.src = arguments[0] + "/framed";
      document.body.append(frame);
      const opened = window.open(arguments[0] + "/opened");
      setTimeout(() => done(opened === null), 500);`, [other]);
    assert.equal(opened, true);
    assert.deepEqual(hits, [], "no document of the other origin was requested");

    // A sandboxed frame holds a document of another (opaque) origin that runs scripts; the
    // policy keeps its content from loading, but its own document is there to call from.
    await shell.executeAsync(`
      const frame = document.createElement("iframe");
      frame.id = "elsewhere";
      frame.setAttribute("sandbox", "allow-scripts");
      frame.srcdoc = "<p>elsewhere</p>";
      document.body.append(frame);
      setTimeout(() => done(null), 200);`);
    const element = await shell.command("POST", "/element", { using: "css selector", value: "#elsewhere" });
    await shell.command("POST", "/frame", { id: element });
    let seen;
    try {
      seen = await shell.executeAsync(`
        const result = { origin: self.origin, flag: window.__ORVU_SHELL__ === true, api: typeof window.__ORVU__ };
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvu;
        if (!handler) done({ ...result, reply: "no handler" });
        else handler.postMessage(JSON.stringify({ token: "guess", cmd: "app_info", args: {} }))
          .then((reply) => done({ ...result, reply }), (e) => done({ ...result, reply: String(e) }));`);
    } finally {
      await shell.command("POST", "/frame", { id: null });
    }
    assert.equal(seen.origin, "null");
    assert.equal(seen.flag, false);
    assert.equal(seen.api, "undefined");
    if (seen.reply !== "no handler") assert.deepEqual(seen.reply, { ok: false, value: "Command app_info not allowed by ACL" });
    assert.equal(await shell.execute("return typeof window.__ORVU__.invoke"), "function", "back in the top document");
  } finally {
    server.close();
  }
});

test("navigation to another origin and new windows are refused", async () => {
  const opened = await shell.execute(`return window.open("https://example.com/") === null`);
  assert.equal(opened, true);
  const refusals = () => (readLog().match(/refused navigation away from the application/g) ?? []).length;
  const earlier = refusals();
  await shell.execute(`location.href = "https://example.com/"; return null`);
  // The shell logs its refusal when it decides; only then is the question settled.
  const deadline = Date.now() + 30_000;
  while (refusals() === earlier) {
    assert.ok(Date.now() < deadline, "the navigation was never refused:\n" + readLog());
    await sleep(50);
  }
  assert.equal(await shell.url(), "orvu-app://localhost/index.html");
  assert.equal(await shell.execute("return window.__ORVU_SHELL__"), true);
});

test("a frame handed the window's token is still refused: calls are admitted from the top document only", async () => {
  // The token can leak to the page (here through a patched JSON.stringify); a frame given it
  // still cannot make a call, in either form the handler takes.
  const token = await shell.executeAsync(`
    const stringify = JSON.stringify;
    let seen = null;
    JSON.stringify = function (value, ...rest) {
      if (value && typeof value === "object" && typeof value.token === "string") seen = value.token;
      return stringify.call(this, value, ...rest);
    };
    window.__ORVU__.invoke("app_info").then(() => { JSON.stringify = stringify; done(seen); });`);
  assert.match(token, /^[0-9a-f]{32}$/);
  await shell.executeAsync(`
    const frame = document.createElement("iframe");
    frame.id = "handed";
    frame.setAttribute("sandbox", "allow-scripts");
    frame.srcdoc = "<p>handed the token</p>";
    document.body.append(frame);
    setTimeout(() => done(null), 200);`);
  const element = await shell.command("POST", "/element", { using: "css selector", value: "#handed" });
  await shell.command("POST", "/frame", { id: element });
  let replies;
  try {
    replies = await shell.executeAsync(`
      const token = arguments[0];
      const handler = window.webkit.messageHandlers.orvu;
      const text = (cmd, args) => JSON.stringify({ token, cmd, args });
      const posts = [
        text("take_pending_deep_links", {}),
        text("open_external", { url: "https://example.com/" }),
        ["0123456789abcdef0123456789abcdef", text("take_pending_deep_links", {})],
        ["0123456789abcdef0123456789abcdef", text("open_external", { url: "https://example.com/" })],
      ];
      Promise.all(posts.map((p) => handler.postMessage(p).catch((e) => String(e)))).then(done);`, [token]);
  } finally {
    await shell.command("POST", "/frame", { id: null });
  }
  assert.deepEqual(replies, [
    { ok: false, value: "Command take_pending_deep_links not allowed by ACL" },
    { ok: false, value: "Command open_external not allowed by ACL" },
    { ok: false, value: "Command take_pending_deep_links not allowed by ACL" },
    { ok: false, value: "Command open_external not allowed by ACL" },
  ]);
  // The top document's own calls go on as before.
  const answer = await shell.executeAsync(settle(`window.__ORVU__.invoke("take_pending_deep_links", {})`));
  assert.deepEqual(answer, ["ok", []]);
});
