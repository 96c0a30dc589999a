// A page that holds typing the way an editor does, saving it only on the page-exit road: a
// "commit" handler hands the text field's value to a store, whose "flush" handler keeps it in
// local storage. `page-exit.mode` in local storage changes the flush handler: "later" saves
// only 300 ms later, as a database write would finish, so only an exit that waits keeps it;
// "hang" never settles, as a stuck save would.
import { onPageExit } from "../../src/shell/page-exit";
import { showCurrentWindow } from "../../src/shell/window";

const draft = document.getElementById("draft") as HTMLTextAreaElement;
const store = { text: localStorage.getItem("page-exit.saved") ?? "" };
draft.value = store.text;

onPageExit(() => {
  store.text = draft.value;
}, { phase: "commit" });

onPageExit(() => {
  const text = store.text;
  const save = () => localStorage.setItem("page-exit.saved", text);
  const mode = localStorage.getItem("page-exit.mode");
  localStorage.setItem("page-exit.asked", String(Number(localStorage.getItem("page-exit.asked") ?? "0") + 1));
  if (mode === "hang") return new Promise(() => {});
  if (mode === "later") return new Promise<void>((resolve) => setTimeout(() => resolve(save()), 300));
  save();
  return undefined;
}, { phase: "flush" });

// Typing needs a window on screen: the shell would show it only after its watchdog's wait.
void showCurrentWindow().then(() => {
  (window as unknown as { pageExitReady: boolean }).pageExitReady = true;
});
