export { settingsSections, webSettingsLink, passkeyPageUrl, isDefaultServer, buildSettings, type SettingsSection, type SettingsSectionId } from "./sections.ts";
export { SettingsView } from "./settings-view.tsx";
export { GeneralPane, ExportSection, ServerSection, DeleteAccountDialog } from "./general-pane.tsx";
export { SyncPane } from "./sync-pane.tsx";
export { SharingPane, PrivacyPane, AboutPane } from "./info-panes.tsx";
export { SignOutButton, signOutGuardTexts } from "./sign-out-button.tsx";
export { useAccountWithRefresh, useSyncSummary, usePreferenceSnapshot } from "./readers.ts";
export { syncStatusText, deviceLine, signOutNeedsConfirm } from "./sync-text.ts";
