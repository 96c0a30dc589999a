import type { ComponentType } from "react";
import type { AuthService } from "../../auth/auth-service.ts";
import type { AppInfo } from "../../shell/bindings.ts";
import type { ShortcutStore } from "../../shortcuts/store.ts";
import type { Platform, SessionFactories } from "../../session/services.ts";
import type { PreferenceStore } from "../../theme/preference-store.ts";

export interface RootProps {
  info: AppInfo;
  auth: AuthService;
  prefs: PreferenceStore;
  shortcuts: ShortcutStore;
  platform: Platform;
  /** The Settings view, handed down by boot so the windows need not import it. */
  settingsView?: ComponentType<{ section: string }>;
  /** Tests swap pieces of the session. */
  make?: Partial<SessionFactories>;
}
