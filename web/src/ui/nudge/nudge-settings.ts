// The build settings of the web nudge (README, "Build settings"): Vite variables with defaults.
const env: Record<string, string | undefined> = import.meta.env ?? {};

const setting = (name: string, fallback: string) => {
  const value = env[name];
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
};

export interface NudgeSettings {
  readonly appStoreUrl: string;
  readonly playStoreUrl: string;
  readonly androidPackage: string;
  readonly siteOrigin: string;
}

export const nudgeSettings: NudgeSettings = {
  appStoreUrl: setting("VITE_ORVU_APP_STORE_URL", "https://apps.apple.com/app/orvu/id6740000000"),
  playStoreUrl: setting("VITE_ORVU_PLAY_STORE_URL", "https://play.google.com/store/apps/details?id=app.orvunotes.mobile"),
  androidPackage: setting("VITE_ORVU_ANDROID_PACKAGE", "app.orvunotes.mobile"),
  siteOrigin: setting("VITE_ORVU_SITE_ORIGIN", "https://orvunotes.app").replace(/\/+$/, ""),
};
