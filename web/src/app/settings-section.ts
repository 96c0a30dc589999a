/** Where the main window leaves the Settings section it asks for; the Settings window follows it. */
export const settingsSectionKey = "orvu.settings-section";
