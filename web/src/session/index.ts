export * from "./local-records.ts";
export { AccountStore, accountLoadFailedText, type AccountSnapshot } from "./account-store.ts";
export { SharePeopleCache, type SharePerson, type ShareLoader, type ShareSnapshot } from "./share-cache.ts";
export { shouldClearCache } from "./cache-rules.ts";
export * from "./ui-store.ts";
export * from "./services.ts";
export * from "./settings-services.ts";
export * from "./provider.tsx";
export * from "./export-archive.ts";
