// The UI primitives on a page of their own: a menu button placed anywhere in the window, a
// dialog that closes on Escape around it, and the nudge's sheet.
import { useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { MenuButton, type MenuEntry } from "../../src/ui/menu";
import { NudgeSheet } from "../../src/ui/nudge/nudge-sheet";
import { useEscape } from "../../src/ui/use-escape";

interface MenuSetup {
  left: number;
  top: number;
  align?: "start" | "end";
  /** Labels; a trailing "!" makes a disabled entry, "-" a separator. */
  entries: string[];
  inDialog?: boolean;
}

declare global {
  interface Window {
    ui: {
      menu(setup: MenuSetup): void;
      sheet(): void;
      chosen: string[];
      dialogOpen: boolean;
      dismissed: number;
    };
  }
}

const root = createRoot(document.getElementById("root")!);

function entriesOf(labels: string[]): MenuEntry[] {
  return labels.map((label): MenuEntry => {
    if (label === "-") return { kind: "separator" };
    const disabled = label.endsWith("!");
    const name = disabled ? label.slice(0, -1) : label;
    return { label: name, disabled, onSelect: () => window.ui.chosen.push(name) };
  });
}

function Dialog({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(true);
  window.ui.dialogOpen = open;
  useEscape(() => setOpen(false), open);
  return open ? <div role="dialog" aria-label="Behind">{children}</div> : null;
}

function MenuScene({ setup }: { setup: MenuSetup }) {
  const button = (
    <div style={{ position: "absolute", left: setup.left, top: setup.top }}>
      <MenuButton label="Options" icon="more" align={setup.align} entries={() => entriesOf(setup.entries)} />
    </div>
  );
  return (
    <>
      <button type="button" id="before">before</button>
      {setup.inDialog ? <Dialog>{button}</Dialog> : button}
      <p id="outside" style={{ position: "absolute", left: 300, top: 300 }}>outside</p>
    </>
  );
}

function SheetScene() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" id="opener" onClick={() => setOpen(true)}>open</button>
      {open ? (
        <NudgeSheet
          note={{ body: "# Garden plan\n\nBeans along the fence.", ownerName: "Ada" }}
          links={{ open: "orvu://note/n-1", store: "https://example.invalid/get", storeLabel: "Get Orvu" }}
          onDismiss={() => {
            window.ui.dismissed++;
            setOpen(false);
          }}
        />
      ) : null}
    </>
  );
}

window.ui = {
  chosen: [],
  dialogOpen: false,
  dismissed: 0,
  menu(setup) {
    window.ui.chosen = [];
    root.render(<MenuScene key={Math.random()} setup={setup} />);
  },
  sheet() {
    window.ui.dismissed = 0;
    root.render(<SheetScene key={Math.random()} />);
  },
};
(window as unknown as { uiReady: boolean }).uiReady = true;
