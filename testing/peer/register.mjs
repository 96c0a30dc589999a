// `node --import ./register.mjs main.ts` runs the peer's TypeScript sources directly.
import { register } from "node:module";

register("./ts-hooks.mjs", import.meta.url);
