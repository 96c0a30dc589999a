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
  /** Tests swap pieces of the session. */
  make?: Partial<SessionFactories>;
}
