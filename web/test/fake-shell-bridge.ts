// A stand-in for the shell's injected bridge, for Chromium pages: app_info naming the test peer,
// the secret store kept in the context's local storage (so the two windows of one context share
// it, as they share the keyring), events fired by the test, and a record of every command.
// The window label comes from the address: `?window=settings` is the Settings window. Deep links
// given as pending wait in the inbox until the main window first drains it.
import type { BrowserContext, Page } from "playwright-core";

export interface FakeShellOptions {
  apiBaseUrl: string;
  settings?: "window" | "inApp";
  /** Deep links the shell received before the page started: the main window's first drain takes them. */
  pendingDeepLinks?: unknown[];
  /** "plugin:window|show" answers only once the test calls `__fakeShell.answerShow()`. */
  holdShow?: boolean;
}

function install(options: FakeShellOptions): void {
  const label = new URLSearchParams(location.search).get("window") ?? "main";
  // The chosen server is shared by both windows, and the shell keeps one sign-in per server.
  const serverKey = "fake-shell.api";
  const current = () => localStorage.getItem(serverKey) ?? options.apiBaseUrl;
  const secretFor = (url: string) => (url === options.apiBaseUrl ? "fake-shell.secret" : `fake-shell.secret@${url}`);
  // As the shell's store, each call reads the server chosen now, not the one the page loaded with.
  const secretKey = () => secretFor(current());
  const calls: { command: string; args?: unknown }[] = [];
  const listeners = new Map<number, { event: string; handler: (e: unknown) => void }>();
  let next = 1;
  let answerShow = () => {};
  const showAnswered = options.holdShow ? new Promise<void>((resolve) => (answerShow = resolve)) : Promise.resolve();
  const info = {
    productName: "Orvu",
    version: "1.4.1",
    platform: "linux",
    deepLinkSchemes: ["orvu"],
    apiBaseUrl: current(),
    apiBaseUrlIsDefault: false,
    secureStorageAvailable: true,
    windowChrome: { titleBar: "native", backdrop: "none", settings: options.settings ?? "window" },
  };
  const answers: Record<string, (args: Record<string, unknown> | undefined) => unknown> = {
    // As the shell's answer, the server chosen now: a page loaded on another server must not
    // take this one's sign-in for its own.
    app_info: () => ({ ...info, apiBaseUrl: current() }),
    session_token_get: () => localStorage.getItem(secretKey()),
    session_token_set: (args) => (localStorage.setItem(secretKey(), String(args?.token)), null),
    session_token_clear: () => (localStorage.removeItem(secretKey()), null),
    take_pending_deep_links: () => {
      // Once per context, as the shell's inbox is drained once per run.
      const drained = "fake-shell.drained";
      if (label !== "main" || localStorage.getItem(drained)) return [];
      localStorage.setItem(drained, "1");
      return options.pendingDeepLinks ?? [];
    },
    set_api_base_url: (args) => {
      const url = String(args?.url ?? "");
      if (!/^https?:\/\/[^/\s]+/u.test(url)) throw { kind: "invalidInput", message: "Enter an address that starts with http:// or https://." };
      localStorage.setItem(serverKey, url);
      return { ...info, apiBaseUrl: url };
    },
    reset_api_base_url: () => {
      localStorage.removeItem(serverKey);
      return { ...info, apiBaseUrl: options.apiBaseUrl };
    },
    open_settings: () => "window",
    open_external: () => null,
    // The save dialog answers "saved"; the test reads the archive from the recorded call.
    save_export: () => true,
    set_menu_shortcuts: () => null,
    "plugin:window|show": () => showAnswered.then(() => null),
    "plugin:window|close": () => null,
    "plugin:window|set_focus": () => null,
  };
  (window as unknown as Record<string, unknown>).__ORVU_SHELL__ = true;
  (window as unknown as Record<string, unknown>).__ORVU__ = {
    windowLabel: label,
    async invoke(command: string, args?: Record<string, unknown>) {
      // An archive given as parts is read as the shell's bridge reads it: every part, in order.
      const bytes = args?.bytes as Iterable<Uint8Array> | undefined;
      if (command === "save_export" && bytes && !Array.isArray(bytes) && !(bytes instanceof Uint8Array) && typeof bytes[Symbol.iterator] === "function") {
        const parts = [...bytes];
        const whole = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
        parts.reduce((at, part) => (whole.set(part, at), at + part.length), 0);
        args = { ...args, bytes: whole };
      }
      calls.push({ command, args });
      const answer = answers[command];
      if (!answer) throw { kind: "denied", message: `no such command: ${command}` };
      return answer(args);
    },
    async listen(event: string, handler: (e: unknown) => void) {
      const id = next++;
      listeners.set(id, { event, handler });
      return () => listeners.delete(id);
    },
    async emit() {
      return null;
    },
  };
  (window as unknown as Record<string, unknown>).__fakeShell = {
    calls,
    answerShow: () => answerShow(),
    fire(event: string, payload: unknown) {
      for (const l of [...listeners.values()]) if (l.event === event) l.handler({ event, id: next++, payload });
    },
  };
}

export async function installFakeShell(context: BrowserContext, options: FakeShellOptions): Promise<void> {
  await context.addInitScript(install, options);
}

export const shellCalls = (page: Page, command?: string) =>
  page.evaluate((c) => ((window as any).__fakeShell.calls as { command: string; args?: any }[]).filter((x) => c === undefined || x.command === c), command);

export const fireShellEvent = (page: Page, event: string, payload: unknown) => page.evaluate(([e, p]) => (window as any).__fakeShell.fire(e, p), [event, payload] as const);
