// The built page's start-up scripts (the entry module, what index.html preloads and what they
// import statically) hold neither the editor, nor the collaboration library, nor the notes
// server's schemas beyond the cached account's: those load with the signed-in app. Each library is looked for by a text of its own, and that text must be found in
// some other script of the build, so a changed library cannot pass this check unseen. The entry
// module itself stays apart from the start-up script it preloads, so its early show runs first.
//
//   node check-startup-script.mjs DIST
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";

const dist = process.argv[2];
if (!dist) throw new Error("usage: check-startup-script.mjs DIST");
const libraries = [
  { name: "CodeMirror", text: ".cm-content" },
  { name: "Yjs", text: "Yjs was already imported" },
  { name: "the contract's schemas", text: "ProblemDetails" },
];

const html = readFileSync(path.join(dist, "index.html"), "utf8");
const named = (pattern) => [...html.matchAll(pattern)].map((m) => m[1]);

// The scripts these start with and everything they import statically.
function staticClosure(files) {
  const pending = [...files];
  const found = new Set();
  while (pending.length > 0) {
    const file = pending.pop();
    if (found.has(file)) continue;
    found.add(file);
    const code = readFileSync(path.join(dist, file), "utf8");
    // Static imports only: `import(` is a dynamic one, loaded later.
    for (const m of code.matchAll(/(?:^|[^\w$.])(?:import|export)\s*(?:[\w$*{}\s,]+from\s*)?["'`]\.\/([^"'`]+\.js)["'`]/g)) {
      pending.push(path.posix.join(path.posix.dirname(file), m[1]));
    }
  }
  return found;
}

const startup = staticClosure(named(/<(?:script|link)\b[^>]*\b(?:src|href)="\/(assets\/[^"]+\.js)"/g));
if (startup.size === 0) throw new Error("index.html names no script");

const all = readdirSync(path.join(dist, "assets")).filter((f) => f.endsWith(".js")).map((f) => `assets/${f}`);
const failures = [];
for (const { name, text } of libraries) {
  const inStartup = [...startup].filter((f) => readFileSync(path.join(dist, f), "utf8").includes(text));
  const elsewhere = all.filter((f) => !startup.has(f) && readFileSync(path.join(dist, f), "utf8").includes(text));
  if (inStartup.length > 0) failures.push(`${name} is in the start-up scripts: ${inStartup.join(", ")}`);
  else if (elsewhere.length === 0) failures.push(`${name}'s marker "${text}" is in no script of the build: choose another marker`);
}
// The entry module asks for the main window before the rest of start-up is read: it must not
// import the preloaded start-up script statically, or the early show waits for all of it.
const entry = staticClosure(named(/<script\b[^>]*\btype="module"[^>]*\bsrc="\/(assets\/[^"]+\.js)"/g));
const preloaded = named(/<link\b[^>]*\brel="modulepreload"[^>]*\bhref="\/(assets\/[^"]+\.js)"/g);
if (entry.size === 0) failures.push("index.html names no module script");
if (preloaded.length === 0) failures.push("index.html preloads no start-up script beside its entry module");
for (const file of preloaded) if (entry.has(file)) failures.push(`the entry module imports the preloaded ${file} statically: the early show waits for it`);
const bytes = [...startup].reduce((n, f) => n + readFileSync(path.join(dist, f)).length, 0);
console.log(`start-up scripts: ${[...startup].join(", ")} (${bytes} bytes)`);
if (failures.length > 0) {
  for (const f of failures) console.error(f);
  process.exit(1);
}
