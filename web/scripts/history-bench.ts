// Prints the history preview's difference figures in Chromium (the app's engine).
//   npm run bench:history
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { rolldown } from "rolldown";
import { launchChromium } from "../test/browser.ts";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const bundle = await rolldown({ input: join(webRoot, "bench", "history-diff.ts"), logLevel: "silent" });
const { output } = await bundle.generate({ format: "iife", name: "historyBench" });

declare const historyBench: typeof import("../bench/history-diff.ts");

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(600_000);
  await page.setViewportSize({ width: 1100, height: 800 });
  await page.setContent('<div id="host" style="width: 900px; height: 700px; overflow: hidden"></div>');
  await page.addScriptTag({ content: output[0].code });
  const lines = await page.evaluate(() => [
    ...historyBench.runHistoryBench(() => performance.now()),
    ...historyBench.runPreviewBench(() => performance.now(), document.getElementById("host")!),
  ]);
  console.log(`Chromium ${browser.version()}\n${lines.join("\n")}`);
} finally {
  await browser.close();
}
