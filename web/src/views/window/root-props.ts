import type { ComponentType } from "react";
import type { AuthService } from "../../auth/auth-service.ts";
import type { AppInfo } from "../../shell/bindings.ts";
import type { ShortcutStore } from "../../shortcuts/store.ts";
import type { createSessionServices, Platform, SessionFactories } from "../../session/services.ts";
import type { PreferenceStore } from "../../theme/preference-store.ts";
import type { SignedInAppProps } from "./signed-in-app.tsx";

export interface RootProps {
  info: AppInfo;
  auth: AuthService;
  prefs: PreferenceStore;
  shortcuts: ShortcutStore;
  platform: Platform;
  /** The Settings view, handed down by boot so the windows need not import it. */
  settingsView?: ComponentType<{ section: string }>;
  /** The General pane's server block, for the signed-out Settings window (handed down likewise). */
  serverSection?: ComponentType<ServerSectionProps>;
  /** Tests swap pieces of the session. */
  make?: Partial<SessionFactories>;
}

export interface ServerSectionProps {
  apiBaseUrl: string;
  isDefault: boolean;
  native: boolean;
}

/** What the main window needs once signed in: a script of its own, which the sign-in screen does without. */
export interface SignedInParts {
  createSessionServices: typeof createSessionServices;
  SignedInApp: ComponentType<SignedInAppProps>;
  SettingsView?: ComponentType<{ section: string }>;
}

export interface MainWindowProps extends RootProps {
  /** Loads the signed-in parts (once; later calls share the first load). */
  signedIn: () => Promise<SignedInParts>;
}
