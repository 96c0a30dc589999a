// Decorates the binding's remote carets: agents look different, the co-editor who just acted
// is highlighted for a moment, labels show first names, and carets stay out of the
// accessibility tree.
import { ViewPlugin, type EditorView, type PluginValue, type ViewUpdate } from "@codemirror/view";
import type { Awareness } from "y-protocols/awareness";
import { caretColorForm } from "./caret-color.ts";

export const presenceActiveMs = 1_600;

interface PresenceChange {
  added: number[];
  updated: number[];
  removed: number[];
}

type RemoteUser = { color?: unknown; kind?: unknown } | undefined;

export function presenceCaretPlugin(awareness: Awareness, activeMs = presenceActiveMs) {
  return ViewPlugin.fromClass(
    class implements PluginValue {
      private activeColor: string | null = null;
      private activeTimer: ReturnType<typeof setTimeout> | null = null;
      private frame: number | null = null;
      private readonly onChange: (change: PresenceChange, origin: unknown) => void;

      constructor(private readonly view: EditorView) {
        this.onChange = ({ added, updated }, origin) => {
          if (origin === "local") return;
          const others = [...added, ...updated].filter((c) => c !== awareness.clientID);
          const last = others[others.length - 1];
          const user = last === undefined ? undefined : (awareness.getStates().get(last)?.user as RemoteUser);
          if (user && typeof user.color === "string" && user.kind !== "agent") {
            this.activeColor = caretColorForm(user.color);
            if (this.activeTimer !== null) clearTimeout(this.activeTimer);
            this.activeTimer = setTimeout(() => {
              this.activeTimer = null;
              this.activeColor = null;
              this.schedule();
            }, activeMs);
          }
          this.schedule();
        };
        awareness.on("change", this.onChange);
        this.schedule();
      }

      update(_update: ViewUpdate): void {
        this.schedule();
      }

      destroy(): void {
        awareness.off("change", this.onChange);
        if (this.activeTimer !== null) clearTimeout(this.activeTimer);
        if (this.frame !== null) cancelAnimationFrame(this.frame);
      }

      private schedule(): void {
        if (this.frame !== null) return;
        this.frame = requestAnimationFrame(() => {
          this.frame = null;
          this.decorate();
        });
      }

      private decorate(): void {
        const agentColors = new Set<string>();
        for (const [client, state] of awareness.getStates()) {
          const user = state.user as RemoteUser;
          if (client !== awareness.clientID && user?.kind === "agent" && typeof user.color === "string") agentColors.add(caretColorForm(user.color));
        }
        for (const caret of this.view.dom.querySelectorAll<HTMLElement>(".cm-ySelectionCaret")) {
          const color = caret.style.borderColor;
          const agent = agentColors.has(color);
          caret.classList.toggle("cm-presence-agent", agent);
          caret.classList.toggle("cm-presence-active", !agent && color === this.activeColor);
          caret.setAttribute("aria-hidden", "true");
          const label = caret.querySelector<HTMLElement>(".cm-ySelectionInfo");
          if (label && label.dataset.fullName === undefined) {
            const full = label.textContent ?? "";
            label.dataset.fullName = full;
            label.textContent = full.trim().split(/\s+/)[0] ?? "";
          }
        }
      }
    },
  );
}
