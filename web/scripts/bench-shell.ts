// The development shell under WebKitWebDriver for the benches that run in WebKitGTK: started on
// a built bench page, with a script's answer awaited in the page and keys pressed as the
// window's own. Run inside testing/shell/session.sh (a bus and a display).

interface WebDriverShell {
  waitFor(script: string, options?: { timeoutMs?: number }): Promise<unknown>;
  setScriptTimeout(ms: number): Promise<void>;
  executeAsync(script: string): Promise<unknown>;
  command(method: string, path: string, body?: unknown): Promise<unknown>;
  stop(): Promise<void>;
}

export interface BenchShell {
  evaluate<T>(script: string): Promise<T>;
  /** One key down and up; `value` is WebDriver's (a character, or a key code point). */
  press(value: string): Promise<void>;
  stop(): Promise<void>;
}

/** Starts the shell (`build/src/orvu-dev`, or ORVU_DEV_BINARY) on `pageUrl` once `ready` (a
 *  script answering true) holds there. */
export async function startBenchShell(pageUrl: string, ready: string): Promise<BenchShell> {
  const driverModule: string = "../../testing/shell/webdriver.mjs";
  const { startShell } = (await import(driverModule)) as { startShell(options: { binary: string; env: Record<string, string> }): Promise<WebDriverShell> };
  const binary = process.env.ORVU_DEV_BINARY ?? new URL("../../build/src/orvu-dev", import.meta.url).pathname;
  const shell = await startShell({ binary, env: { ORVU_DEV_URL: pageUrl } });
  try {
    await shell.waitFor(`return ${ready}`, { timeoutMs: 120_000 });
    await shell.setScriptTimeout(600_000);
  } catch (error) {
    await shell.stop();
    throw error;
  }
  return {
    async evaluate<T>(script: string) {
      const answer = (await shell.executeAsync(`Promise.resolve(${script}).then((value) => done({ value: value === undefined ? null : value }), (error) => done({ error: String(error) }))`)) as { value?: T; error?: string };
      if (answer.error !== undefined) throw new Error(answer.error);
      return answer.value as T;
    },
    async press(value) {
      await shell.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }] });
    },
    stop: () => shell.stop(),
  };
}
