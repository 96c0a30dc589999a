// Settings: the section list and the open pane, as a sheet over the main window or filling the
// Settings window; everything is read through the settings services.
import { useEffect, useRef, useState } from "react";
import { useSettingsServices } from "../session/provider.tsx";
import { useUiSelector } from "../session/ui-store.ts";
import { inShell, invokeShell } from "../shell/bridge.ts";
import { useCompactLayout } from "../ui/compact-layout.ts";
import { closeOnBackdropPress } from "../ui/backdrop.ts";
import { Icon } from "../ui/icon.tsx";
import { trapFocus } from "../ui/trap-focus.ts";
import { useEscape } from "../ui/use-escape.ts";
import { AgentsPane } from "./agents-pane.tsx";
import { AppearancePane, EditorPane } from "./appearance-pane.tsx";
import { GeneralPane } from "./general-pane.tsx";
import { AboutPane, PrivacyPane, SharingPane } from "./info-panes.tsx";
import { settingsSections, type SettingsSectionId } from "./sections.ts";
import { ShortcutsPane } from "./shortcuts-pane.tsx";
import { SyncPane } from "./sync-pane.tsx";
import { useAccountWithRefresh } from "./readers.ts";

export function SettingsView() {
  const services = useSettingsServices();
  const overlay = useUiSelector(services.ui, (s) => s.overlay);
  const open = (overlay?.kind === "settings" ? overlay.section : "general") as SettingsSectionId;
  const section = settingsSections.find((s) => s.id === open) ?? settingsSections[0]!;
  const compact = useCompactLayout();
  const [view, setView] = useState<"sections" | "pane">(section.id === "general" ? "sections" : "pane");
  const inner = useRef<HTMLDivElement>(null);
  const account = useAccountWithRefresh();

  const close = () => {
    if (services.inWindow && inShell()) invokeShell("plugin:window|close").catch(() => undefined);
    else services.ui.dispatch({ type: "overlay", overlay: null });
  };
  useEscape(() => close());

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    inner.current?.querySelector<HTMLElement>(`button[data-section-id="${section.id}"]`)?.focus();
    return () => before?.focus?.();
    // Only on open: the focus is not moved again when the section changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const choose = (id: SettingsSectionId) => {
    services.ui.dispatch({ type: "overlay", overlay: { kind: "settings", section: id } });
    setView("pane");
  };
  const closeButton = (
    <button type="button" className="icon-btn" aria-label="Close settings" onClick={close}>
      <Icon name="close" />
    </button>
  );
  const pane = (() => {
    switch (section.id) {
      case "general":
        return <GeneralPane account={account} />;
      case "appearance":
        return <AppearancePane />;
      case "editor":
        return <EditorPane />;
      case "shortcuts":
        return <ShortcutsPane />;
      case "sync":
        return <SyncPane />;
      case "sharing":
        return <SharingPane />;
      case "agents":
        return <AgentsPane />;
      case "privacy":
        return <PrivacyPane />;
      case "about":
        return <AboutPane />;
      default:
        return null;
    }
  })();

  const body = (
    <div
      ref={inner}
      className={services.inWindow ? "swin as-window" : "swin"}
      role={services.inWindow ? "main" : "dialog"}
      aria-modal={services.inWindow ? undefined : true}
      aria-label="Settings"
      data-view={compact ? view : undefined}
      data-section={section.id}
      onKeyDown={services.inWindow ? undefined : (e) => inner.current && trapFocus(e, inner.current)}
    >
      <aside className="sb" aria-label="Settings sections">
        {compact && (
          <div className="sb-top">
            <h1 className="sheet-title">Settings</h1>
            {closeButton}
          </div>
        )}
        <nav className="sb-scroll">
          <ul>
            {settingsSections.map((s) => (
              <li key={s.id}>
                <button type="button" className="row" data-section-id={s.id} aria-current={s.id === section.id ? "page" : undefined} onClick={() => choose(s.id)}>
                  <Icon name={s.icon} />
                  <span>{s.label}</span>
                </button>
              </li>
            ))}
          </ul>
        </nav>
      </aside>
      <section className="pane" aria-labelledby="settings-title">
        <header>
          {compact && (
            <button type="button" className="icon-btn back" aria-label="Back to all settings" onClick={() => setView("sections")}>
              <Icon name="chevronLeft" />
            </button>
          )}
          <h2 id="settings-title">{section.label}</h2>
          {closeButton}
        </header>
        <div className="pane-body">{pane}</div>
      </section>
    </div>
  );
  if (services.inWindow) return <div className="settings-window">{body}</div>;
  return (
    <div
      className="scrim"
      onPointerDown={closeOnBackdropPress(close)}
    >
      {body}
    </div>
  );
}
