import "./early-show.ts";
import "virtual:design-tokens.css";
import "./theme/fonts.css";
import "./theme/styles/index.css";

// The rest of start-up is a script of its own (the entry page preloads it beside this one), so
// the early show above is asked for as soon as this small script has run, not once the whole
// start-up script has been read.
import("./boot.tsx").then(
  ({ boot }) => boot(),
  (error: unknown) => console.error("boot failed", error),
);
