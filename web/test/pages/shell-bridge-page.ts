// The page side of the shell, put on `window` for tests that drive a real browser or the real
// shell. Nothing here subscribes or drains on its own: the test decides when.
import * as auth from "../../src/auth/callback.ts";
import * as shell from "../../src/shell/index.ts";
import * as shortcuts from "../../src/shortcuts/index.ts";

declare global {
  interface Window {
    orvu: { shell: typeof shell; shortcuts: typeof shortcuts; auth: typeof auth };
    orvuReady: boolean;
    /** What the copy button puts on the clipboard. */
    copySource: string;
    copyDone: number;
    copyAnswers: boolean[];
    /** Chords of the key presses in the keys field, as text (null for no chord). */
    keyChords: (string | null)[];
    keyPlatform: shortcuts.ShortcutPlatform;
  }
}

window.orvu = { shell, shortcuts, auth };
window.copySource = "";
window.copyDone = 0;
window.copyAnswers = [];
window.keyChords = [];
window.keyPlatform = "other";

// A real click gives the page the user activation that the old copy command needs.
document.getElementById("copy")!.addEventListener("click", () => {
  void shell.copyText(window.copySource).then((copied) => {
    window.copyAnswers.push(copied);
    window.copyDone += 1;
  });
});

document.getElementById("keys")!.addEventListener("keydown", (event) => {
  const chord = shortcuts.chordFromEvent(event, window.keyPlatform);
  window.keyChords.push(chord ? shortcuts.chordToString(chord) : null);
  event.preventDefault();
});

window.orvuReady = true;
