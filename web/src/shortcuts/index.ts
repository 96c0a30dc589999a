export * from "./chord.ts";
export * from "./display.ts";
export * from "./registry.ts";
export * from "./key-sets.ts";
export * from "./conflicts.ts";
export * from "./snapshot.ts";
export * from "./store.ts";
export * from "./menu.ts";
