// Runs the hostile-text table in the page's own engine.
import { hostileTexts, readHostileText } from "../hostile-texts";

declare global {
  interface Window {
    readHostileText(name: string): string[];
    hostileReady: boolean;
  }
}
window.readHostileText = (name) => {
  const hostile = hostileTexts().find((h) => h.name === name);
  return hostile ? readHostileText(hostile) : [`no hostile text named ${name}`];
};
window.hostileReady = true;
