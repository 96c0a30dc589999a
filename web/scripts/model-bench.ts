// Prints the model's adversarial table (parse time at n and 2n beside plain Lezer GFM, and the
// analysis of the parsed note) and the merge of large notes against the table of counts, in
// the app's engines: Chromium, and WebKit's JavaScriptCore when a `jsc` shell is installed
// (Debian: libjavascriptcoregtk-4.0-bin). Node's figures mislead here (its word segmenter is
// quadratic on long texts), so Node only bundles and drives.
//   npm run bench:model
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { rolldown } from "rolldown";
import { launchChromium } from "../test/browser.ts";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

const bundle = await rolldown({ input: join(webRoot, "bench", "adversarial.ts"), logLevel: "silent" });
const { output } = await bundle.generate({ format: "iife", name: "modelBench" });
const code = output[0].code;

declare const modelBench: typeof import("../bench/adversarial.ts");

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(600_000);
  await page.addScriptTag({ content: code });
  const lines = await page.evaluate(() => modelBench.runModelBench(() => performance.now()));
  console.log(`Chromium ${browser.version()}\n${lines.join("\n")}\n`);
} finally {
  await browser.close();
}

const jsc = ["/usr/bin/jsc", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/jsc"].find((path) => existsSync(path));
if (jsc) {
  const dir = mkdtempSync(join(tmpdir(), "orvu-model-bench-"));
  try {
    const script = join(dir, "bench.js");
    writeFileSync(script, `${code}\nfor (const line of modelBench.runModelBench(() => preciseTime() * 1000)) print(line);\n`);
    console.log(`JavaScriptCore (${jsc})\n${execFileSync(jsc, [script], { encoding: "utf8", maxBuffer: 1 << 24 })}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
} else {
  console.log("JavaScriptCore: no jsc shell installed (Debian: libjavascriptcoregtk-4.0-bin); skipped.");
}
