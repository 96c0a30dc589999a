// The Settings sections, in order: their labels and icons, and the text and search words the
// command palette offers them by.
import type { IconName } from "../ui/icons.ts";

export interface SettingsSection {
  readonly id: SettingsSectionId;
  readonly label: string;
  readonly icon: IconName;
  readonly command: string;
  readonly keywords: readonly string[];
}

export type SettingsSectionId = "general" | "appearance" | "editor" | "shortcuts" | "sync" | "sharing" | "agents" | "privacy" | "about";

export const settingsSections: readonly SettingsSection[] = [
  { id: "general", label: "General", icon: "gear", command: "General…", keywords: ["account", "server", "profile", "email", "passkey", "password", "export", "preferences"] },
  { id: "appearance", label: "Appearance", icon: "sun", command: "Appearance…", keywords: ["themes", "dark mode", "light mode", "typeface", "fonts", "colors", "colours"] },
  { id: "editor", label: "Editor", icon: "format", command: "Editor…", keywords: ["markdown", "typewriter", "formatting toolbar", "writing"] },
  { id: "shortcuts", label: "Keyboard shortcuts", icon: "command", command: "Keyboard shortcuts…", keywords: ["keys", "hotkeys", "keybindings", "key bindings", "accelerators"] },
  { id: "sync", label: "Sync and devices", icon: "cloudCheck", command: "Sync and devices…", keywords: ["devices", "offline", "computers", "phones"] },
  { id: "sharing", label: "Sharing", icon: "people", command: "Sharing…", keywords: ["share", "collaborate", "collaboration", "invite", "people", "roles"] },
  { id: "agents", label: "Agents and API", icon: "agent", command: "Agents and API…", keywords: ["api keys", "mcp", "ai", "tokens", "connected apps", "integrations"] },
  { id: "privacy", label: "Privacy", icon: "lock", command: "Privacy…", keywords: ["data", "tracking", "analytics", "cache"] },
  { id: "about", label: "About", icon: "info", command: "About Orvu", keywords: ["version", "licenses", "licences", "open source", "credits"] },
];
