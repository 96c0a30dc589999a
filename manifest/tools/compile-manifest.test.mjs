// The compile tool on its own: the perfect hash, the PNG reader, access control, and the
// manifests it refuses.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { assetPathHash, buildIndex } from "./asset-index.mjs";
import { decodePng, encodePng } from "./png.mjs";
import { commandNamesFromBindings, resolveGrants } from "./acl.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const tool = path.join(here, "compile-manifest.mjs");

test("the index places every path in a slot of its own, for any table size", () => {
  for (const n of [1, 2, 3, 7, 64, 228, 1000]) {
    const paths = Array.from({ length: n }, (_, i) => (i === 0 ? "/index.html" : `/assets/chunk-${i.toString(36)}.js`));
    const { seeds, order } = buildIndex(paths);
    assert.deepEqual([...order].sort((a, b) => a - b), [...paths.keys()], `n=${n}: a permutation`);
    paths.forEach((p, i) => {
      const slot = assetPathHash(seeds[assetPathHash(0, p) % seeds.length], p) % n;
      assert.equal(order[slot], i, `n=${n}: ${p}`);
    });
  }
  assert.throws(() => buildIndex(["/a", "/a"]), /duplicate/);
});

// The C++ runtime pins the same values (asset lookup tests), so neither side drifts alone.
export const PINNED_HASHES = [
  [0, "", 2872998923],
  [0, "/index.html", 528702661],
  [7, "/index.html", 1412659657],
  [4294967295, "/assets/app.js", 1356391629],
];

test("the hash keeps its pinned values", () => {
  for (const [seed, text, value] of PINNED_HASHES) assert.equal(assetPathHash(seed, text), value, `${seed} ${text}`);
});

// Builds a PNG by hand with the given filter per row, to read what other encoders write.
function filteredPng(width, height, rgba, filters) {
  const stride = width * 4;
  const rows = [];
  for (let y = 0; y < height; y++) {
    const f = filters[y % filters.length];
    const line = Buffer.alloc(stride + 1);
    line[0] = f;
    for (let x = 0; x < stride; x++) {
      const cur = rgba[y * stride + x];
      const a = x >= 4 ? rgba[y * stride + x - 4] : 0;
      const b = y > 0 ? rgba[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? rgba[(y - 1) * stride + x - 4] : 0;
      const p = a + b - c;
      const pred = [0, a, b, (a + b) >> 1,
        Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c][f];
      line[x + 1] = (cur - pred) & 0xff;
    }
    rows.push(line);
  }
  const plain = encodePng(width, height, rgba);
  // Swap the IDAT of the plain encoding for the filtered one (same IHDR).
  const ihdrEnd = 8 + 25;
  const data = zlib.deflateSync(Buffer.concat(rows));
  const chunk = Buffer.alloc(8 + data.length + 4);
  chunk.writeUInt32BE(data.length, 0);
  chunk.write("IDAT", 4, "latin1");
  data.copy(chunk, 8);
  const crcOf = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) {
      c ^= byte;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    return (c ^ 0xffffffff) >>> 0;
  };
  chunk.writeUInt32BE(crcOf(chunk.subarray(4, 8 + data.length)), 8 + data.length);
  const iend = plain.subarray(plain.length - 12);
  return Buffer.concat([plain.subarray(0, ihdrEnd), chunk, iend]);
}

test("the PNG reader undoes every row filter", () => {
  const w = 5, h = 6;
  const rgba = Buffer.from(Array.from({ length: w * h * 4 }, (_, i) => (i * 37 + (i >> 3) * 11) & 0xff));
  const decoded = decodePng(filteredPng(w, h, rgba, [0, 1, 2, 3, 4]));
  assert.equal(decoded.width, w);
  assert.equal(decoded.height, h);
  assert.deepEqual(decoded.rgba, rgba);
  const bad = filteredPng(w, h, rgba, [0]);
  bad[bad.length - 20] ^= 0xff; // inside the IDAT: the CRC no longer matches
  assert.throws(() => decodePng(bad), /CRC/);
  assert.throws(() => decodePng(Buffer.from("GIF89a")), /not a PNG/);
});

test("the real default window icon is 32 × 32 RGBA", () => {
  const icon = decodePng(fs.readFileSync(path.join(here, "..", "icons", "32x32.png")));
  assert.equal(icon.width, 32);
  assert.equal(icon.rgba.length, 4096);
});

const bindings = (names) => `export const COMMAND_NAMES = [\n${names.map((n) => `  "${n}",\n`).join("")}] as const;\n`;

function compile(manifest, files = { "index.html": "<!doctype html>" }, extra = [], commands = ["go"]) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvu-compile-"));
  try {
    fs.writeFileSync(path.join(dir, "m.json"), typeof manifest === "string" ? manifest : JSON.stringify(manifest));
    fs.writeFileSync(path.join(dir, "commands.ts"), bindings(commands));
    fs.mkdirSync(path.join(dir, "assets"));
    for (const [name, body] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(dir, "assets", name)), { recursive: true });
      fs.writeFileSync(path.join(dir, "assets", name), body);
    }
    const run = spawnSync(process.execPath, [tool, "--manifest", path.join(dir, "m.json"), "--commands", path.join(dir, "commands.ts"), "--assets",
      path.join(dir, "assets"), "--out-dir", path.join(dir, "out"), "--name", "t", ...extra], { encoding: "utf8" });
    const out = fs.existsSync(path.join(dir, "out", "t.cpp")) ? fs.readFileSync(path.join(dir, "out", "t.cpp"), "utf8") : "";
    return { status: run.status, stderr: run.stderr, source: out };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const capability = (permissions, windows = ["main"], identifier = "main") => ({ identifier, windows, permissions });
const withCapabilities = (...capabilities) => ({ productName: "P", version: "1.0.0", identifier: "a.b", security: { capabilities } });
const minimal = withCapabilities(capability(["allow-go"]));

test("the tool refuses manifests it cannot compile faithfully", () => {
  const cases = [
    { name: "not JSON", manifest: "{", error: /cannot read manifest/ },
    { name: "no entry page", manifest: minimal, files: { "a.js": "" }, error: /no index.html/ },
    { name: "permission of a command not in the list", manifest: withCapabilities(capability(["allow-stop"])), error: /capability main: unknown permission allow-stop$/m },
    { name: "the application's catalogue has no default set", manifest: withCapabilities(capability(["default"])), error: /unknown permission default$/m },
    { name: "unknown framework permission", manifest: withCapabilities(capability(["core:window:allow-fly"])), error: /unknown permission core:window:allow-fly$/m },
    { name: "unknown catalogue", manifest: withCapabilities(capability(["core:shell:default"])), error: /unknown permission core:shell:default$/m },
    { name: "capability windows not a list", manifest: withCapabilities(capability(["allow-go"], "main")), error: /windows must be a non-empty list/ },
    { name: "capability defined twice", manifest: withCapabilities(capability(["allow-go"]), capability([])), error: /capability main is defined twice/ },
    { name: "a resolved table written by hand", manifest: { ...minimal, security: { grants: { go: ["main"] } } }, error: /security.grants is not a setting/ },
    { name: "window without label", manifest: { ...minimal, windows: [{ url: "index.html" }] }, error: /label must be a string/ },
    { name: "unknown placeholder", manifest: { ...minimal, plugins: { x: "{{nope}}" } }, error: /placeholder/ },
    { name: "update feed over http", manifest: minimal, extra: ["--update-origin=http://example.org"], error: /https origin/ },
    { name: "update origin with a path", manifest: minimal, extra: ["--update-origin=https://example.org/feed"], error: /https origin/ },
    { name: "updater without an origin", manifest: { ...minimal, plugins: { updater: { endpoints: ["{{updateOrigin}}/desktop/latest.json"] } } }, error: /needs --update-origin/ },
    { name: "asset name with a blank", manifest: minimal, files: { "index.html": "", "a b.js": "" }, error: /printable ASCII/ },
  ];
  for (const c of cases) {
    const run = compile(c.manifest, c.files, c.extra);
    assert.equal(run.status, 1, c.name);
    assert.match(run.stderr, c.error, c.name);
  }
});

test("texts reach the generated source unchanged, whatever they hold", () => {
  const tricky = 'Quote " back\\slash ??= tab\t newline\n é ✓';
  const run = compile({ ...minimal, productName: tricky }, undefined, ["--api-base-url=https://api.example.org"]);
  assert.equal(run.status, 0, run.stderr);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvu-literal-"));
  try {
    // Compile the emitted literal with the C++ compiler and print it back.
    const literal = run.source.match(/c\.product_name = (".*");/)[1];
    fs.writeFileSync(path.join(dir, "p.cpp"), `#include <cstdio>\nint main() { std::fputs(${literal}, stdout); }\n`);
    execFileSync("g++", ["-std=c++20", "-o", path.join(dir, "p"), path.join(dir, "p.cpp")]);
    assert.equal(execFileSync(path.join(dir, "p"), { encoding: "utf8" }), tricky);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("capabilities resolve against the catalogues, and a deny beats every allow", () => {
  const commands = ["app_info", "save_export", "open_settings"];
  const cases = [
    {
      name: "one capability for two windows",
      capabilities: [capability(["allow-app-info"], ["settings", "main"])],
      expected: { app_info: ["main", "settings"] },
    },
    {
      name: "a deny in another capability of one window",
      capabilities: [capability(["allow-save-export"], ["main", "settings"], "all"), capability(["deny-save-export"], ["settings"], "settings")],
      expected: { save_export: ["main"] },
    },
    {
      name: "a deny listed before the allow in the same capability",
      capabilities: [capability(["deny-open-settings", "allow-open-settings", "allow-app-info"])],
      expected: { app_info: ["main"] },
    },
    {
      name: "a framework set: listening by default, never emitting",
      capabilities: [capability(["core:event:default"])],
      expected: { "plugin:event|listen": ["main"], "plugin:event|unlisten": ["main"] },
    },
    {
      name: "a framework deny beats the set that allows",
      capabilities: [capability(["core:window:default"], ["main", "aux"], "windows"), capability(["core:window:deny-show"], ["aux"], "aux")],
      expected: { "plugin:window|set_focus": ["aux", "main"], "plugin:window|show": ["main"] },
    },
    { name: "only denied: granted to nobody", capabilities: [capability(["deny-app-info"])], expected: {} },
  ];
  for (const c of cases) assert.deepEqual(resolveGrants(c.capabilities, commands), c.expected, c.name);
});

test("the application's catalogue follows the shell's command list", () => {
  const source = fs.readFileSync(path.join(here, "..", "..", "web", "src", "shell", "bindings.ts"), "utf8");
  const names = commandNamesFromBindings(source);
  assert.equal(names.length, 11);
  // Every command has its allow and deny permission under its name with hyphens.
  const all = names.map((n) => "allow-" + n.replaceAll("_", "-"));
  assert.deepEqual(Object.keys(resolveGrants([capability(all)], names)), [...names].sort());
  const denied = names.map((n) => "deny-" + n.replaceAll("_", "-"));
  assert.deepEqual(resolveGrants([capability([...all, ...denied])], names), {});
  // A command that leaves the list takes its permissions with it.
  assert.throws(() => resolveGrants([capability(["allow-save-export"])], names.filter((n) => n !== "save_export")),
    /unknown permission allow-save-export/);
  assert.throws(() => commandNamesFromBindings("export const OTHER = [];"), /no COMMAND_NAMES/);
});

test("the compiled source carries the resolved table", () => {
  const run = compile(withCapabilities(capability(["allow-go", "core:window:allow-close"], ["main", "aux"])), undefined, [], ["go", "stop"]);
  assert.equal(run.status, 0, run.stderr);
  const grants = [...run.source.matchAll(/c\.grants\.emplace\((.*)\);/g)].map((m) => m[1]);
  assert.deepEqual(grants, [
    '"go", std::vector<std::string>{"aux", "main"}',
    '"plugin:window|close", std::vector<std::string>{"aux", "main"}',
  ]);
});
