// The panes that only explain: Sharing, Privacy and About.
import { useSettingsServices } from "../session/provider.tsx";
import { Icon } from "../ui/icon.tsx";

function Row({ label, note }: { label: string; note: string }) {
  return (
    <div className="gr">
      <div className="lbl">
        <div>{label}</div>
        <div className="desc">{note}</div>
      </div>
    </div>
  );
}

export function SharingPane() {
  return (
    <div className="settings-pane group sharing">
      <Row label="Share from any note" note="Use the Share button in a note to invite people by email or create a link. Roles: editor, commenter, viewer." />
    </div>
  );
}

export function PrivacyPane() {
  return (
    <div className="settings-pane group privacy">
      <Row label="Your notes are plain Markdown" note="They sync to the server you chose and are cached on this device so you can work offline. Signing out removes the cache." />
      <Row label="No tracking" note="This app sends no analytics." />
    </div>
  );
}

const platformNames = { macos: "macOS", windows: "Windows", linux: "Linux", other: "Web preview" } as const;

export const shellFramework = "GTK and WebKitGTK";

export function AboutPane() {
  const { info } = useSettingsServices();
  return (
    <div className="settings-pane group about">
      <div className="gr">
        <Icon name="sparkdoc" size="lg" />
        <div className="lbl">
          <div>
            <b>{`${info.productName} ${info.version}`}</b>
          </div>
          <div className="desc">{`${platformNames[info.platform] ?? info.platform}, server ${info.apiBaseUrl}`}</div>
        </div>
      </div>
      <Row
        label="Open source software"
        note={`Built with ${shellFramework}, React, CodeMirror, Lezer and Yjs. Fonts: Literata, Atkinson Hyperlegible Next, JetBrains Mono (SIL Open Font License).`}
      />
    </div>
  );
}
