export * from "./sign-in-screen.tsx";
export * from "./main-window-root.tsx";
export * from "./settings-window-root.tsx";
export * from "./settings-summary-store.ts";
export * from "./interim-panes.tsx";
export type { RootProps } from "./root-props.ts";
