import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "./error-text.ts";

export interface ServerQuery<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
  reload: () => void;
  set: (data: T) => void;
}

interface QueryState<T> {
  key: string | null;
  data: T | null;
  error: string | null;
}

/** Loads server-only data under `key` (null: nothing to load), optionally polling every `pollMs`. */
export function useServerQuery<T>(
  key: string | null,
  loader: () => Promise<T>,
  options: { pollMs?: number } = {},
): ServerQuery<T> {
  const [state, setState] = useState<QueryState<T>>({ key: null, data: null, error: null });
  const counter = useRef(0);
  const loaderRef = useRef(loader);
  loaderRef.current = loader;
  const keyRef = useRef(key);
  keyRef.current = key;

  const reload = useCallback(() => {
    const forKey = keyRef.current;
    if (forKey === null) return;
    const ticket = ++counter.current;
    loaderRef.current().then(
      (data) => {
        if (ticket === counter.current) setState({ key: forKey, data, error: null });
      },
      (failure: unknown) => {
        if (ticket !== counter.current) return;
        setState((previous) => ({
          key: forKey,
          data: previous.key === forKey ? previous.data : null,
          error: errorText(failure),
        }));
      },
    );
  }, []);

  const { pollMs } = options;
  useEffect(() => {
    reload();
    if (key === null || !pollMs) return;
    const timer = setInterval(reload, pollMs);
    return () => clearInterval(timer);
  }, [key, pollMs, reload]);

  // Data set locally (a created thread, a named version) is newer than any load already in flight:
  // moving the ticket on drops those answers, so a late poll cannot take the new item away again.
  const set = useCallback((data: T) => {
    counter.current++;
    setState({ key: keyRef.current, data, error: null });
  }, []);
  const current = state.key === key;
  return {
    data: current ? state.data : null,
    error: current ? state.error : null,
    loading: key !== null && !current,
    reload,
    set,
  };
}
