// Generated from the shell's command and type descriptions (src/ipc/descriptions.cpp). Do not
// edit: change the descriptions, then run `cmake --build build --target bindings`.

/** Static and configured facts the frontend needs at startup. */
export interface AppInfo {
  /** The product name. */
  productName: string;
  /** The application version. */
  version: string;
  /** The operating system family. */
  platform: Platform;
  /** The deep-link schemes the app registers, in order. */
  deepLinkSchemes: string[];
  /** The effective API server, normalised. */
  apiBaseUrl: string;
  /** True when no override is stored. */
  apiBaseUrlIsDefault: boolean;
  /** False when the secret store could not be opened at startup. */
  secureStorageAvailable: boolean;
  /** How the windows are drawn. */
  windowChrome: WindowChrome;
}

/** Operating system family, for platform-specific chrome. */
export type Platform = "macos" | "windows" | "linux" | "other";

/** Window chrome facts the frontend needs to draw the right title bar and surfaces. */
export interface WindowChrome {
  titleBar: TitleBar;
  backdrop: Backdrop;
  settings: SettingsPresentation;
}

/** Who draws the title bar of the main window. */
export type TitleBar =
  /** The operating system's decorations (Linux). */
  | "native"
  /**
   * The native window buttons lie over the web content, which leaves room at the top left (macOS).
   */
  | "overlay"
  /** No decorations: the page draws the caption buttons and its own drag region (Windows). */
  | "custom";

/** System backdrop material behind transparent web content. */
export type Backdrop =
  /** Opaque: the page paints its own window background. */
  | "none"
  /**
   * The system's Mica material is active; chrome surfaces may be translucent to let it show through
   * (Windows 11).
   */
  | "mica";

/** How Settings is presented on this platform. */
export type SettingsPresentation =
  /** A separate native window labelled "settings" (macOS, Linux). */
  | "window"
  /** A sheet inside the main window, drawn by the page (Windows). */
  | "inApp";

/** A route the app understands. */
export type DeepLink =
  /** `<scheme>://note/<id>`: open a note. */
  | { kind: "openNote"; noteId: string }
  /** `<scheme>://tag/<a>/<b>`: show a (nested) tag, e.g. `projects/garden`. */
  | { kind: "openTag"; tag: string }
  /**
   * The OAuth/PKCE redirect of the native sign-in,
   * `<scheme>://auth/callback?code=…&state=…[&iss=…]`; `iss` (RFC 9207) is forwarded so the
   * page can check the issuer.
   */
  | { kind: "authCallback"; code: string; state: string; iss: string | null };

/** An OAuth error redirect (RFC 6749 §4.1.2.1): `<scheme>://auth/callback?error=…`. */
export interface AuthCallbackFailure {
  /** The OAuth error code, e.g. `access_denied`. */
  error: string;
  /** Human-readable detail from the server, if any. */
  errorDescription: string | null;
  /** The `state` the request carried, so the frontend can match it to its pending sign-in. */
  state: string | null;
  /** The issuer (RFC 9207), if the server sent one. */
  iss: string | null;
}

/** An app command triggered from the menu bar. */
export type MenuAction =
  | "newNote"
  | "exportNotes"
  | "find"
  | "settings"
  | "toggleSidebar"
  | "about"
  | "help";

/** The accelerators of the five customizable menu items; `None` shows no shortcut. */
export interface MenuShortcuts {
  newNote: MenuKeyCombo | null;
  find: MenuKeyCombo | null;
  settings: MenuKeyCombo | null;
  toggleSidebar: MenuKeyCombo | null;
  exportNotes: MenuKeyCombo | null;
}

/** One shortcut: `primary` is ⌘ on macOS and Ctrl elsewhere; `ctrl` is ⌃ (macOS only). */
export interface MenuKeyCombo {
  primary: boolean;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  key: MenuKey;
}

/** A key a menu shortcut can use, named like DOM `KeyboardEvent.code`. */
export type MenuKey =
  | "KeyA"
  | "KeyB"
  | "KeyC"
  | "KeyD"
  | "KeyE"
  | "KeyF"
  | "KeyG"
  | "KeyH"
  | "KeyI"
  | "KeyJ"
  | "KeyK"
  | "KeyL"
  | "KeyM"
  | "KeyN"
  | "KeyO"
  | "KeyP"
  | "KeyQ"
  | "KeyR"
  | "KeyS"
  | "KeyT"
  | "KeyU"
  | "KeyV"
  | "KeyW"
  | "KeyX"
  | "KeyY"
  | "KeyZ"
  | "Digit0"
  | "Digit1"
  | "Digit2"
  | "Digit3"
  | "Digit4"
  | "Digit5"
  | "Digit6"
  | "Digit7"
  | "Digit8"
  | "Digit9"
  | "Comma"
  | "Period"
  | "Slash"
  | "Semicolon"
  | "Quote"
  | "BracketLeft"
  | "BracketRight"
  | "Backslash"
  | "Minus"
  | "Equal"
  | "Backquote"
  | "F1"
  | "F2"
  | "F3"
  | "F4"
  | "F5"
  | "F6"
  | "F7"
  | "F8"
  | "F9"
  | "F10"
  | "F11"
  | "F12";

/** The one error a command answers with. Serialized as `{ kind, message }`. */
export interface IpcError {
  kind: IpcErrorKind;
  /** A short English sentence for people. */
  message: string;
}

/** Error categories the frontend can handle. */
export type IpcErrorKind =
  | "invalidInput"
  | "secureStorageUnavailable"
  | "secureStorageDenied"
  | "internal";

/** The API server changed (possibly from the Settings window); every window should reload. */
export type AppInfoChanged = AppInfo;

/** A validated deep link arrived (warm start or second instance). */
export type DeepLinkReceived = DeepLink;

/**
 * The browser came back from sign-in with an OAuth error (the route auth/callback with `error`); it
 * is delivered live only, since a sign-in in progress always runs in a running application.
 */
export type AuthCallbackFailed = AuthCallbackFailure;

/** The user picked an app item in the native menu. */
export type MenuActionTriggered = MenuAction;

/** Sends one command to the shell with its arguments; resolves with its answer. */
export type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

/** Bytes made a part at a time, with their total length: the archive of `save_export` crosses
 *  the bridge a part at a time as it is made, so the page never holds it whole. */
export interface ByteParts extends Iterable<Uint8Array> {
  readonly byteLength: number;
}

/** Typed calls of the shell's commands over `invoke`. */
export function createCommands(invoke: Invoke) {
  return {
    /** App name, version, platform and the effective API server. */
    appInfo: (): Promise<AppInfo> => invoke<AppInfo>("app_info"),
    /**
     * Points the application at another API server (for example a self-hosted one); `https` is
     * required except for localhost; sessions are stored per server, so the previous server's token
     * stays put.
     */
    setApiBaseUrl: (url: string): Promise<AppInfo> => invoke<AppInfo>("set_api_base_url", { url }),
    /** Returns to the built-in API server. */
    resetApiBaseUrl: (): Promise<AppInfo> => invoke<AppInfo>("reset_api_base_url"),
    /** The session token for the current API server, if signed in. */
    sessionTokenGet: (): Promise<string | null> => invoke<string | null>("session_token_get"),
    /** Stores the session token for the current API server in the OS keychain. */
    sessionTokenSet: (token: string): Promise<null> => invoke<null>("session_token_set", { token }),
    /** Signs out locally: deletes the token for the current API server. */
    sessionTokenClear: (): Promise<null> => invoke<null>("session_token_clear"),
    /**
     * The deep links received before the page subscribed; call it once, right after starting to
     * listen to `DeepLinkReceived`; later links arrive as events only.
     */
    takePendingDeepLinks: (): Promise<DeepLink[]> => invoke<DeepLink[]>("take_pending_deep_links"),
    /**
     * Opens or focuses the Settings window on macOS and Linux and answers "window"; on Windows
     * nothing opens and it answers "inApp", and the page shows its Settings sheet instead.
     */
    openSettings: (): Promise<SettingsPresentation> => invoke<SettingsPresentation>("open_settings"),
    /**
     * Opens a URL in the system browser: `https` anywhere, `http` only for localhost or the
     * configured API server; everything else is refused; used for the OAuth sign-in page and for
     * links in notes.
     */
    openExternal: (url: string): Promise<null> => invoke<null>("open_external", { url }),
    /**
     * Saves an export ("Export All Notes…"): shows the native save dialog with `fileName` (a
     * plain ".zip" name) suggested and writes `bytes` to the path the user picked, atomically;
     * answers false when the user cancels; the page never chooses, sees or passes a path, and the
     * command can write nowhere but where the dialog said.
     */
    saveExport: (fileName: string, bytes: Uint8Array | ByteParts | number[]): Promise<boolean> => invoke<boolean>("save_export", { fileName, bytes }),
    /**
     * Sets the accelerators of the five customisable menu items (New Note, Find…, Settings…,
     * Toggle Sidebar, Export All Notes…) from the Settings pane of keyboard shortcuts; the map is
     * closed and typed and is validated before anything changes (no command key, ⌃ outside macOS,
     * keys of the system or of a standard item, duplicates), and only those items' accelerators
     * change; nothing is stored: the main window sends the full map at start-up and after every
     * change.
     */
    setMenuShortcuts: (shortcuts: MenuShortcuts): Promise<null> => invoke<null>("set_menu_shortcuts", { shortcuts }),
  };
}

export type ShellCommands = ReturnType<typeof createCommands>;

/** The command names, in the shell's order. */
export const COMMAND_NAMES = [
  "app_info",
  "set_api_base_url",
  "reset_api_base_url",
  "session_token_get",
  "session_token_set",
  "session_token_clear",
  "take_pending_deep_links",
  "open_settings",
  "open_external",
  "save_export",
  "set_menu_shortcuts",
] as const;

/** The names of the shell's events, in the order the shell registers them. */
export const EVENTS = {
  deepLinkReceived: "deep-link-received",
  menuActionTriggered: "menu-action-triggered",
  appInfoChanged: "app-info-changed",
  authCallbackFailed: "auth-callback-failed",
} as const;

/** The payload each event carries. */
export interface EventPayloads {
  "deep-link-received": DeepLinkReceived;
  "menu-action-triggered": MenuActionTriggered;
  "app-info-changed": AppInfoChanged;
  "auth-callback-failed": AuthCallbackFailed;
}

/** Every `MenuKey`, in order. */
export const MENU_KEYS: readonly MenuKey[] = [
  "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL",
  "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX",
  "KeyY", "KeyZ", "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7",
  "Digit8", "Digit9", "Comma", "Period", "Slash", "Semicolon", "Quote", "BracketLeft",
  "BracketRight", "Backslash", "Minus", "Equal", "Backquote", "F1", "F2", "F3", "F4", "F5", "F6",
  "F7", "F8", "F9", "F10", "F11", "F12",
];
