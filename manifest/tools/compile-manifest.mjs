// Compiles the application manifest and a folder of built web assets into a C++ source and a
// binary blob that an assembler file pulls in with .incbin. Every asset is Brotli-compressed
// here; the asset table is a minimal perfect hash by path, so a lookup costs one probe.
//
//   node compile-manifest.mjs --manifest FILE --commands BINDINGS --assets DIR --out-dir DIR
//       --name NAME [--update-origin=https://host] [--update-pubkey=KEY] [--api-base-url=URL]
//
// BINDINGS is the page's generated command bindings: its COMMAND_NAMES list is the command
// list of the application's own permission catalogue, so the two cannot drift apart.
//
// Writes NAME.cpp, NAME.S and NAME.bin into --out-dir, each only when its content changed.
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import zlib from "node:zlib";
import { decodePng } from "./png.mjs";
import { buildIndex } from "./asset-index.mjs";
import { AclError, commandNamesFromBindings, resolveGrants } from "./acl.mjs";

const MIME_TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".map": "application/json",
  ".webmanifest": "application/manifest+json",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".otf": "font/otf",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".gif": "image/gif",
  ".webp": "image/webp",
  ".avif": "image/avif",
  ".ico": "image/vnd.microsoft.icon",
  ".wasm": "application/wasm",
  ".txt": "text/plain",
  ".xml": "application/xml",
};

class ManifestError extends Error {}

function fail(message) {
  throw new ManifestError(message);
}

function parseArgs(argv) {
  const args = { updateOrigin: "", updatePubkey: "", apiBaseUrl: "" };
  const names = {
    "--manifest": "manifest", "--commands": "commands", "--assets": "assets", "--out-dir": "outDir", "--name": "name",
    "--update-origin": "updateOrigin", "--update-pubkey": "updatePubkey", "--api-base-url": "apiBaseUrl",
  };
  // "--name value" or "--name=value" (the second form carries an empty value safely).
  for (let i = 0; i < argv.length; i++) {
    const eq = argv[i].indexOf("=");
    const flag = eq > 0 ? argv[i].slice(0, eq) : argv[i];
    const key = names[flag];
    if (!key || (eq < 0 && i + 1 >= argv.length)) fail(`unknown or incomplete argument ${argv[i]}`);
    args[key] = eq > 0 ? argv[i].slice(eq + 1) : argv[++i];
  }
  for (const required of ["manifest", "commands", "outDir", "name"]) {
    if (!args[required]) fail(`missing --${required.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase())}`);
  }
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(args.name)) fail(`--name must be a C identifier: ${args.name}`);
  return args;
}

const isObject = (v) => typeof v === "object" && v !== null && !Array.isArray(v);

function expectString(value, where) {
  if (typeof value !== "string") fail(`${where} must be a string`);
  return value;
}

function stringMap(value, where) {
  if (!isObject(value)) fail(`${where} must be an object`);
  for (const [k, v] of Object.entries(value)) expectString(v, `${where}.${k}`);
  return value;
}

// The update feed's origin is a build setting: an https origin with nothing after the host.
function checkUpdateOrigin(origin) {
  let url;
  try {
    url = new URL(origin);
  } catch {
    fail(`update origin is not a URL: ${origin}`);
  }
  if (url.protocol !== "https:" || url.origin !== origin.replace(/\/$/, "") || url.username || url.password) {
    fail(`update origin must be an https origin such as https://example.com: ${origin}`);
  }
  return url.origin;
}

function substitute(value, settings) {
  if (typeof value === "string") {
    return value.replace(/\{\{(\w+)\}\}/g, (_, key) => {
      if (!(key in settings)) fail(`unknown placeholder {{${key}}} in plugins`);
      return settings[key];
    });
  }
  if (Array.isArray(value)) return value.map((v) => substitute(v, settings));
  if (isObject(value)) return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, substitute(v, settings)]));
  return value;
}

function readWindows(list) {
  if (!Array.isArray(list)) fail("windows must be an array");
  return list.map((w, i) => {
    const where = `windows[${i}]`;
    if (!isObject(w)) fail(`${where} must be an object`);
    const int = (key, fallback) => {
      const v = w[key] ?? fallback;
      if (!Number.isInteger(v) || v < 0) fail(`${where}.${key} must be a non-negative integer`);
      return v;
    };
    const bool = (key, fallback) => {
      const v = w[key] ?? fallback;
      if (typeof v !== "boolean") fail(`${where}.${key} must be true or false`);
      return v;
    };
    return {
      label: expectString(w.label, `${where}.label`),
      url: expectString(w.url ?? "index.html", `${where}.url`),
      width: int("width", 800),
      height: int("height", 600),
      minWidth: int("minWidth", 0),
      minHeight: int("minHeight", 0),
      create: bool("create", true),
      center: bool("center", false),
      visible: bool("visible", true),
      decorations: bool("decorations", true),
      resizable: bool("resizable", true),
      maximizable: bool("maximizable", true),
      minimizable: bool("minimizable", true),
      closable: bool("closable", true),
      focus: bool("focus", true),
      dragDropEnabled: bool("dragDropEnabled", true),
    };
  });
}

// Access-control faults are manifest faults.
function acl(step) {
  try {
    return step();
  } catch (e) {
    if (e instanceof AclError) fail(e.message);
    throw e;
  }
}

function listFiles(dir) {
  const out = [];
  const walk = (d) => {
    for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
      const full = path.join(d, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) out.push(full);
    }
  };
  walk(dir);
  return out.sort();
}

const brotliCompress = promisify(zlib.brotliCompress);

// Compresses on libuv's thread pool, several bodies at once: maximum quality is slow.
async function readAssets(dir) {
  if (!fs.existsSync(dir) || !fs.statSync(dir).isDirectory()) fail(`asset folder ${dir} does not exist`);
  const assets = await Promise.all(listFiles(dir).map(async (file) => {
    const rel = "/" + path.relative(dir, file).split(path.sep).join("/");
    if (!/^[\x21-\x7e]+$/.test(rel)) fail(`asset path ${rel} must be printable ASCII without blanks`);
    const body = fs.readFileSync(file);
    const compressed = await brotliCompress(body, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length,
        [zlib.constants.BROTLI_PARAM_MODE]: /\.(woff2|png|jpe?g|gif|webp|avif)$/.test(rel)
          ? zlib.constants.BROTLI_MODE_GENERIC
          : zlib.constants.BROTLI_MODE_TEXT,
      },
    });
    const ext = path.extname(rel).toLowerCase();
    return { path: rel, mime: MIME_TYPES[ext] ?? "application/octet-stream", body, compressed };
  }));
  if (!assets.some((a) => a.path === "/index.html")) fail(`asset folder ${dir} has no index.html`);
  return assets;
}

// A C++ string literal for any text: printable ASCII stays, everything else is an octal escape.
function cpp(text) {
  let out = '"';
  for (const byte of Buffer.from(text, "utf8")) {
    const ch = String.fromCharCode(byte);
    if (ch === '"' || ch === "\\") out += "\\" + ch;
    else if (byte >= 0x20 && byte < 0x7f && ch !== "?") out += ch;
    else out += "\\" + byte.toString(8).padStart(3, "0");
  }
  return out + '"';
}

function writeIfChanged(file, content) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(Buffer.from(content))) return;
  fs.writeFileSync(file + ".tmp", content);
  fs.renameSync(file + ".tmp", file);
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const manifestDir = path.dirname(path.resolve(args.manifest));
  let manifest;
  try {
    manifest = JSON.parse(fs.readFileSync(args.manifest, "utf8"));
  } catch (e) {
    fail(`cannot read manifest ${args.manifest}: ${e.message}`);
  }
  if (!isObject(manifest)) fail("the manifest must be a JSON object");
  const productName = expectString(manifest.productName, "productName");
  const version = expectString(manifest.version, "version"); // checked when the context is built
  const identifier = expectString(manifest.identifier, "identifier");
  const packageName = expectString(manifest.packageName ?? "", "packageName");
  const devUrl = expectString(manifest.build?.devUrl ?? "", "build.devUrl");
  const windows = readWindows(manifest.windows ?? []);
  const security = manifest.security ?? {};
  if (!isObject(security)) fail("security must be an object");
  for (const key of Object.keys(security)) {
    if (!["csp", "devCsp", "capabilities"].includes(key)) fail(`security.${key} is not a setting of the manifest`);
  }
  const csp = stringMap(security.csp ?? {}, "security.csp");
  const devCsp = stringMap(security.devCsp ?? security.csp ?? {}, "security.devCsp");
  let commandSource;
  try {
    commandSource = fs.readFileSync(args.commands, "utf8");
  } catch (e) {
    fail(`cannot read the command list ${args.commands}: ${e.message}`);
  }
  const grants = acl(() => resolveGrants(security.capabilities ?? [], commandNamesFromBindings(commandSource)));

  const updateOrigin = args.updateOrigin ? checkUpdateOrigin(args.updateOrigin) : "";
  const plugins = substitute(manifest.plugins ?? {}, {
    updateOrigin,
    updatePublicKey: args.updatePubkey,
  });
  if (!isObject(plugins)) fail("plugins must be an object");
  if (plugins.updater && !updateOrigin && JSON.stringify(plugins.updater).includes("/desktop/latest.json")) {
    fail("the updater needs --update-origin");
  }

  const iconFile = manifest.bundle?.defaultWindowIcon;
  let icon = { width: 0, height: 0, rgba: Buffer.alloc(0) };
  if (iconFile !== undefined) {
    try {
      icon = decodePng(fs.readFileSync(path.resolve(manifestDir, expectString(iconFile, "bundle.defaultWindowIcon"))));
    } catch (e) {
      if (e instanceof ManifestError) throw e;
      fail(`cannot decode the default window icon ${iconFile}: ${e.message}`);
    }
  }

  const assetDir = args.assets ?? path.resolve(manifestDir, expectString(manifest.build?.frontendDist, "build.frontendDist"));
  const assets = await readAssets(assetDir);
  const { seeds, order } = buildIndex(assets.map((a) => a.path));
  const table = order.map((i) => assets[i]);

  // Blob layout: the icon's pixels, then every compressed body in table order.
  const pieces = [icon.rgba];
  let offset = icon.rgba.length;
  const records = table.map((a) => {
    const record = { ...a, offset, size: a.compressed.length };
    pieces.push(a.compressed);
    offset += a.compressed.length;
    return record;
  });
  const blob = Buffer.concat(pieces);
  const symbol = `${args.name}_blob`;

  const window = (w) =>
    `  {\n    WindowConfig w;\n` +
    `    w.label = ${cpp(w.label)};\n    w.url = ${cpp(w.url)};\n` +
    `    w.width = ${w.width};\n    w.height = ${w.height};\n` +
    `    w.min_width = ${w.minWidth};\n    w.min_height = ${w.minHeight};\n` +
    ["create", "center", "visible", "decorations", "resizable", "maximizable", "minimizable", "closable", "focus"]
      .map((k) => `    w.${k} = ${w[k]};\n`).join("") +
    `    w.drag_drop_enabled = ${w.dragDropEnabled};\n` +
    `    c.windows.push_back(std::move(w));\n  }\n`;
  const mapLines = (name, map) =>
    Object.entries(map).map(([k, v]) => `  c.${name}.emplace(${cpp(k)}, ${cpp(v)});\n`).join("");

  const source =
    `// Generated from ${path.basename(args.manifest)} by manifest/tools/compile-manifest.mjs. Do not edit.\n` +
    `#include <cstdint>\n#include <utility>\n\n#include "manifest/runtime/context_assembly.h"\n\n` +
    `extern "C" const std::uint8_t ${symbol}[${Math.max(blob.length, 1)}];\n\n` +
    `namespace notes_desktop_lib::platform {\nnamespace {\n\n` +
    `const Asset assets[] = {\n` +
    (records.length
      ? records.map((r) => `    {${cpp(r.path)}, ${cpp(r.mime)}, {${symbol} + ${r.offset}, ${r.size}}, ${r.body.length}},\n`).join("")
      : "") +
    `};\n\n` +
    `const std::uint32_t asset_seeds[] = {${seeds.join(", ")}};\n\n` +
    `}  // namespace\n\n` +
    `Result<Context, std::string> build_context() {\n  Context c;\n` +
    `  c.product_name = ${cpp(productName)};\n  c.version = ${cpp(version)};\n` +
    `  c.identifier = ${cpp(identifier)};\n  c.package_name = ${cpp(packageName)};\n` +
    `  c.dev_url = ${cpp(devUrl)};\n` +
    `  c.api_base_url = ${cpp(args.apiBaseUrl)};\n` +
    windows.map(window).join("") +
    mapLines("csp", csp) +
    mapLines("dev_csp", devCsp) +
    Object.entries(grants)
      .map(([cmd, labels]) => `  c.grants.emplace(${cpp(cmd)}, std::vector<std::string>{${labels.map(cpp).join(", ")}});\n`)
      .join("") +
    `  c.default_icon = {${icon.width}, ${icon.height}, {${symbol}, ${icon.rgba.length}}};\n` +
    `  c.assets = assets;\n  c.asset_seeds = asset_seeds;\n` +
    `  return assemble_context(std::move(c), ${cpp(JSON.stringify(plugins))});\n}\n\n` +
    `}  // namespace notes_desktop_lib::platform\n`;

  const blobFile = path.resolve(args.outDir, `${args.name}.bin`);
  const assembly =
    `// Generated by manifest/tools/compile-manifest.mjs. Do not edit.\n` +
    `  .section .rodata.${symbol},"a",@progbits\n  .global ${symbol}\n  .type ${symbol}, @object\n` +
    `  .balign 16\n${symbol}:\n  .incbin ${JSON.stringify(blobFile)}\n` +
    (blob.length ? "" : "  .byte 0\n") +
    `  .size ${symbol}, . - ${symbol}\n  .section .note.GNU-stack,"",@progbits\n`;

  fs.mkdirSync(args.outDir, { recursive: true });
  writeIfChanged(blobFile, blob);
  writeIfChanged(path.resolve(args.outDir, `${args.name}.S`), assembly);
  writeIfChanged(path.resolve(args.outDir, `${args.name}.cpp`), source);
  const decoded = assets.reduce((s, a) => s + a.body.length, 0);
  console.log(`manifest: ${assets.length} assets, ${blob.length - icon.rgba.length} bytes stored, ${decoded} decoded`);
}

main().catch((e) => {
  if (!(e instanceof ManifestError)) throw e;
  console.error(`compile-manifest: ${e.message}`);
  process.exit(1);
});
