export * from "./comment-rules.ts";
