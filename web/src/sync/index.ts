export { alignLines, conflictedCopyText, mergeCellLimit, threeWayMerge, type MergeResult } from "./merge.ts";
export { forEachLimited } from "./for-each-limited.ts";
export { SyncEngine, type SyncEngineOptions, type SyncNotice, type SyncPhase, type SyncProblem, type SyncStatus } from "./sync-engine.ts";
