import "./early-show.ts";
import "virtual:design-tokens.css";
import "./theme/fonts.css";
import "./theme/styles/index.css";
import { boot } from "./boot.tsx";

void boot();
