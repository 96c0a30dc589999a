// Everything past the sign-in screen, in scripts of their own: the sign-in screen starts without
// the editor, collaboration, the note store or the Settings panes. Boot loads this as soon as the
// session is signed in, and in idle time after the sign-in screen shows.
export { LiveTransport } from "./collab/live-transport.ts";
export { createSessionServices } from "./session/services.ts";
export { SettingsView } from "./settings/settings-view.tsx";
export { ServerSection } from "./settings/general-pane.tsx";
export { SignedInApp } from "./views/window/signed-in-app.tsx";
