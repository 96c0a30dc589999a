// The signed-in main window under its session services: the app frame with its panes.
import { useMemo, type ComponentType } from "react";
import { AppShell } from "../../app/app-shell.tsx";
import { ServicesProvider } from "../../session/provider.tsx";
import type { SessionServices } from "../../session/services.ts";
import type { ShellEventRouter } from "../../shell/event-router.ts";
import { listShowsWith } from "../editor-screen/list-shows.ts";
import { CommandPalette } from "../palette/command-palette.tsx";
import { ShareOverlay } from "../share/share-overlay.tsx";
import { interimPanes } from "./interim-panes.tsx";

// The deep links' reveal asks the list's own rule whether a note is shown already.
const mainPanes = { ...interimPanes, Palette: CommandPalette, Share: ShareOverlay, shows: listShowsWith(() => new Map()) };

export interface SignedInAppProps {
  services: SessionServices;
  router: ShellEventRouter<unknown>;
  settingsView?: ComponentType<{ section: string }> | undefined;
}

export function SignedInApp({ services, router, settingsView }: SignedInAppProps) {
  const panes = useMemo(() => (settingsView ? { ...mainPanes, Settings: settingsView } : mainPanes), [settingsView]);
  return (
    <ServicesProvider services={services}>
      <AppShell router={router} panes={panes} />
    </ServicesProvider>
  );
}
