// Windows of the app share one session in the secret store; a refresh in one must not race a
// refresh in another (with rotation, the loser's refresh token is already spent). A Web Lock
// serialises them across the windows of the origin.

export const refreshLockName = "orvu.session-refresh";

/** The part of the Web Locks API the sign-in uses. */
export interface SessionLocks {
  request<T>(name: string, callback: () => Promise<T>): Promise<T>;
}

/** The platform's lock manager; where there is none (one page, or Node), the work runs as it is. */
export function platformLocks(): SessionLocks {
  const locks = (globalThis as { navigator?: { locks?: LockManager } }).navigator?.locks;
  if (locks) return { request: (name, callback) => locks.request(name, callback) };
  return { request: (_name, callback) => callback() };
}

/** A lock manager for one process: what a test uses for two services side by side. */
export function memoryLocks(): SessionLocks {
  const tails = new Map<string, Promise<unknown>>();
  return {
    request<T>(name: string, callback: () => Promise<T>): Promise<T> {
      const before = tails.get(name) ?? Promise.resolve();
      const run = before.then(callback);
      tails.set(name, run.catch(() => {}));
      return run;
    },
  };
}
