export * from "./comment-rules.ts";
export * from "./mention-text.tsx";
