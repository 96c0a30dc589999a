import "virtual:design-tokens.css";
import "./theme/fonts.css";
import { boot } from "./boot.tsx";

void boot();
