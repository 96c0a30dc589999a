// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "./errors.ts";
import { useServerQuery } from "./use-server-query.ts";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("useServerQuery", () => {
  it("on a key change shows nothing and loads until B answers, even when A answers late", async () => {
    const answers = new Map<string, ReturnType<typeof deferred<string>>>();
    const loaderFor = (key: string) => () => {
      const d = deferred<string>();
      answers.set(key, d);
      return d.promise;
    };
    const { result, rerender } = renderHook(({ k }) => useServerQuery(k, loaderFor(k)), { initialProps: { k: "A" } });
    expect(result.current).toMatchObject({ data: null, loading: true });
    rerender({ k: "B" });
    await act(async () => answers.get("A")!.resolve("a"));
    expect(result.current).toMatchObject({ data: null, error: null, loading: true });
    await act(async () => answers.get("B")!.resolve("b"));
    expect(result.current).toMatchObject({ data: "b", loading: false });
  });

  it("drops a superseded answer of the same key and keeps data through a failed reload", async () => {
    const calls: ReturnType<typeof deferred<number>>[] = [];
    const loader = () => {
      const d = deferred<number>();
      calls.push(d);
      return d.promise;
    };
    const { result } = renderHook(() => useServerQuery("k", loader));
    await act(async () => calls[0].resolve(1));
    act(() => result.current.reload());
    act(() => result.current.reload());
    await act(async () => calls[2].reject(new ApiError(404, null)));
    await act(async () => calls[1].resolve(2));
    expect(result.current).toMatchObject({ data: 1, error: "This is no longer available.", loading: false });
    act(() => result.current.set(5));
    expect(result.current).toMatchObject({ data: 5, error: null });
  });

  it("set supersedes every load in flight, answered or failed, and a later load is taken again", async () => {
    const calls: ReturnType<typeof deferred<string[]>>[] = [];
    const loader = () => {
      const d = deferred<string[]>();
      calls.push(d);
      return d.promise;
    };
    const { result } = renderHook(() => useServerQuery("threads:n1", loader));
    await act(async () => calls[0].resolve(["a"]));
    act(() => result.current.reload());
    act(() => result.current.reload());
    act(() => result.current.set(["a", "new"]));
    await act(async () => calls[1].resolve(["a"]));
    await act(async () => calls[2].reject(new ApiError(404, null)));
    expect(result.current).toMatchObject({ data: ["a", "new"], error: null, loading: false });
    act(() => result.current.reload());
    await act(async () => calls[3].resolve(["a", "new", "b"]));
    expect(result.current.data).toEqual(["a", "new", "b"]);
  });

  it("polls every pollMs until unmounted, and a null key loads nothing", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const loader = vi.fn(async () => "x");
    const { unmount } = renderHook(() => useServerQuery("k", loader, { pollMs: 1000 }));
    await act(async () => vi.advanceTimersByTime(3000));
    expect(loader).toHaveBeenCalledTimes(4);
    unmount();
    vi.advanceTimersByTime(5000);
    expect(loader).toHaveBeenCalledTimes(4);

    const idle = vi.fn(async () => "x");
    const { result } = renderHook(() => useServerQuery(null, idle, { pollMs: 1000 }));
    vi.advanceTimersByTime(3000);
    expect(idle).not.toHaveBeenCalled();
    expect(result.current).toMatchObject({ data: null, loading: false });
  });
});
