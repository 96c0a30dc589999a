// The drawn caret's blink while typing. Drawn selections restart the caret's CSS blink at each
// change of selection, so that it shows while one types; in Chromium each restart costs the
// frame after the key a style pass and a compositor update of its own, several milliseconds
// on a long note. Instead the caret holds still (no animation) from the first change of a
// burst, and once changes pause its blink resumes in the phase a restart at the last change
// would have given it: what the reader sees is the same.
import type { Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, getDrawSelectionConfig, type ViewUpdate } from "@codemirror/view";

const steadyClass = "cm-md-caret-steady";
/** How long changes must pause before the blink resumes: under half a blink period, the part the caret shows. */
export const caretResumeMs = 250;

class SteadyCaret {
  private last = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private layer: HTMLElement | null = null;

  constructor(private readonly view: EditorView) {}

  update(update: ViewUpdate): void {
    // The same changes on which the drawn caret restarts its blink.
    if (!update.transactions.some((tr) => tr.selection)) return;
    if (!getDrawSelectionConfig(update.state).cursorBlinkRate) return;
    const layer = this.cursorLayer();
    if (!layer) return;
    this.last = performance.now();
    // Only the first change of a burst touches the page's styles.
    if (this.timer === null) {
      layer.classList.add(steadyClass);
      this.timer = setTimeout(this.resume, caretResumeMs);
    }
  }

  private cursorLayer(): HTMLElement | null {
    if (!this.layer?.isConnected) this.layer = this.view.scrollDOM.querySelector<HTMLElement>(":scope > .cm-cursorLayer");
    return this.layer;
  }

  // One timer a burst, pushed on as long as changes come, rather than one per change.
  private readonly resume = () => {
    const elapsed = performance.now() - this.last;
    if (elapsed < caretResumeMs) {
      this.timer = setTimeout(this.resume, caretResumeMs - elapsed);
      return;
    }
    this.timer = null;
    const layer = this.cursorLayer();
    if (!layer) return;
    // A negative delay starts the blink where it would be had it restarted at the last change.
    layer.style.animationDelay = `${-Math.round(elapsed)}ms`;
    layer.classList.remove(steadyClass);
  };

  destroy(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

/** Holds the drawn caret still while the selection keeps changing (goes with `drawSelection`). */
export const steadyCaret: Extension = [
  ViewPlugin.fromClass(SteadyCaret),
  // Above the drawn caret's own animation name, which it sets on the element at each change.
  EditorView.baseTheme({ [`.cm-cursorLayer.${steadyClass}`]: { animationName: "none !important" } }),
];
