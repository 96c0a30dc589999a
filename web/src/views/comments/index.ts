export * from "./comment-rules.ts";
export * from "./comment-marks-tracker.ts";
export * from "./mention-text.tsx";
export * from "./mention-input.tsx";
export * from "./draft-thread.tsx";
export * from "./comment-thread-view.tsx";
export * from "./comments-panel.tsx";
