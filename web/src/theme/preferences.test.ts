// @vitest-environment jsdom
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import {
  applyPreferences,
  defaultPreferences,
  loadPreferences,
  preferencesKey,
  savePreferences,
  type PreferenceStorage,
} from "./preferences";
import { PreferenceStore } from "./preference-store";
import { earlyPreferences } from "./preference-record";
import { darkThemeIds, lightThemeIds } from "./catalogue";

function memoryStorage(text?: string | null): PreferenceStorage & { text?: string | null } {
  const storage = {
    text,
    getItem: (key: string) => (key === preferencesKey ? (storage.text ?? null) : null),
    setItem: (_key: string, value: string) => {
      storage.text = value;
    },
  };
  return storage;
}

describe("loadPreferences", () => {
  const cases: { name: string; stored: string | null; expected: Partial<typeof defaultPreferences> }[] = [
    { name: "nothing stored", stored: null, expected: {} },
    { name: "not JSON", stored: "{oops", expected: {} },
    { name: "JSON null", stored: "null", expected: {} },
    { name: "an array", stored: "[1,2]", expected: {} },
    { name: "textSize below the range", stored: '{"textSize":12}', expected: {} },
    { name: "textSize with a fraction", stored: '{"textSize":18.5}', expected: {} },
    { name: "textSize at the top", stored: '{"textSize":24}', expected: { textSize: 24 } },
    { name: "sidebarWidth with a fraction", stored: '{"sidebarWidth":200.5}', expected: { sidebarWidth: 200.5 } },
    { name: "sidebarWidth too wide", stored: '{"sidebarWidth":400}', expected: {} },
    { name: "a number too large to be finite", stored: '{"sidebarWidth":1e999,"listWidth":-1e999}', expected: {} },
    { name: "listWidth as a string", stored: '{"listWidth":"300"}', expected: {} },
    { name: "a dark theme as the light theme", stored: '{"lightTheme":"peat"}', expected: {} },
    { name: "a dark theme as the dark theme", stored: '{"darkTheme":"walnut"}', expected: { darkTheme: "walnut" } },
    { name: "an unknown theme id", stored: '{"darkTheme":"midnight"}', expected: {} },
    { name: "an unknown appearance", stored: '{"appearance":"sepia"}', expected: {} },
    { name: "a boolean stored as a string", stored: '{"hideMarkdown":"false"}', expected: {} },
    { name: "an unknown typography", stored: '{"typography":"comic"}', expected: {} },
    { name: "an inherited property name as typography", stored: '{"typography":"toString"}', expected: {} },
    {
      name: "valid fields beside invalid ones",
      stored: '{"appearance":"dark","noteSort":"title","tagSort":"size","typewriter":true}',
      expected: { appearance: "dark", noteSort: "title", typewriter: true },
    },
  ];
  it.each(cases)("$name", ({ stored, expected }) => {
    expect(loadPreferences(memoryStorage(stored))).toEqual({ ...defaultPreferences, ...expected });
  });

  it("drops unknown fields, and they vanish from storage at the next save", () => {
    const storage = memoryStorage('{"textSize":20,"legacy":1}');
    const loaded = loadPreferences(storage);
    expect(loaded).not.toHaveProperty("legacy");
    savePreferences({ ...loaded, typewriter: true }, storage);
    expect(JSON.parse(storage.text!)).toEqual({ ...defaultPreferences, textSize: 20, typewriter: true });
  });

  it("falls back to defaults when storage throws, and ignores failed writes", () => {
    const broken: PreferenceStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
    };
    expect(loadPreferences(broken)).toEqual(defaultPreferences);
    expect(() => savePreferences(defaultPreferences, broken)).not.toThrow();
    expect(loadPreferences(null)).toEqual(defaultPreferences);
  });

  it("keeps a golden stored record loading as written", () => {
    const golden =
      '{"appearance":"light","lightTheme":"weld","darkTheme":"lapis","typography":"mono","textSize":19,' +
      '"hideMarkdown":false,"typewriter":true,"formatToolbar":false,"themeChrome":true,"sidebarVisible":false,' +
      '"listVisible":true,"sidebarWidth":250.25,"listWidth":300,"noteSort":"created","tagSort":"count"}';
    expect(JSON.stringify(loadPreferences(memoryStorage(golden)))).toBe(golden);
  });
});

describe("applyPreferences and PreferenceStore", () => {
  it("sets the root attributes and sizes", () => {
    const root = document.createElement("html");
    applyPreferences({ ...defaultPreferences, textSize: 18, themeChrome: true }, true, root);
    expect(root.hasAttribute("data-theme")).toBe(false);
    expect(root.getAttribute("data-appearance")).toBe("dark");
    expect(root.getAttribute("data-editor-theme")).toBe("peat");
    expect(root.getAttribute("data-theme-chrome")).toBe("true");
    expect(root.style.getPropertyValue("--size-editor-text")).toBe("18px");
    expect(root.style.getPropertyValue("--orvu-editor-scale")).toBe("1.0588235294117647");
    applyPreferences({ ...defaultPreferences, appearance: "light", lightTheme: "sage" }, true, root);
    expect([root.getAttribute("data-theme"), root.getAttribute("data-editor-theme")]).toEqual(["light", "sage"]);
  });

  it("keeps its snapshot until a real change and follows storage and focus", () => {
    localStorage.clear();
    const store = new PreferenceStore();
    let notified = 0;
    const unsubscribe = store.subscribe(() => notified++);
    const first = store.get();
    window.dispatchEvent(new Event("focus"));
    expect(store.get()).toBe(first);
    expect(notified).toBe(0);

    localStorage.setItem(preferencesKey, JSON.stringify({ ...defaultPreferences, textSize: 21 }));
    window.dispatchEvent(new StorageEvent("storage", { key: preferencesKey }));
    expect(store.get().textSize).toBe(21);
    expect(notified).toBe(1);
    window.dispatchEvent(new StorageEvent("storage", { key: "orvu.other" }));
    expect(notified).toBe(1);

    store.set({ typography: "sans" });
    expect(JSON.parse(localStorage.getItem(preferencesKey)!).typography).toBe("sans");
    expect(document.documentElement.getAttribute("data-editor-type")).toBe("sans");
    expect(notified).toBe(2);
    unsubscribe();
    store.dispose();
  });

  // The presence colours of the live session follow the system even under a fixed appearance.
  it.each([
    { appearance: "auto", shown: ["light", "dark"] },
    { appearance: "light", shown: ["light", "light"] },
    { appearance: "dark", shown: ["dark", "dark"] },
  ] as const)("a system appearance change notifies with appearance $appearance", ({ appearance, shown }) => {
    localStorage.setItem(preferencesKey, JSON.stringify({ ...defaultPreferences, appearance }));
    let onChange: ((event: MediaQueryListEvent) => void) | null = null;
    const media = {
      matches: false,
      addEventListener: (_type: string, listener: typeof onChange) => (onChange = listener),
      removeEventListener: () => (onChange = null),
    };
    vi.stubGlobal("matchMedia", (query: string) => (query === "(prefers-color-scheme: dark)" ? media : null));
    const store = new PreferenceStore();
    try {
      const root = document.documentElement;
      let notified = 0;
      store.subscribe(() => notified++);
      const before = store.get();
      expect(root.getAttribute("data-appearance")).toBe(shown[0]);
      onChange!({ matches: true } as MediaQueryListEvent);
      expect([store.isSystemDark(), notified, root.getAttribute("data-appearance")]).toEqual([true, 1, shown[1]]);
      expect(store.get()).toBe(before);
    } finally {
      store.dispose();
      vi.unstubAllGlobals();
    }
    expect(onChange).toBeNull();
  });

  describe("a choice that could not be stored", () => {
    const real = Object.getOwnPropertyDescriptor(globalThis, "localStorage")!;
    afterEach(() => {
      vi.restoreAllMocks();
      Object.defineProperty(globalThis, "localStorage", real);
    });
    const unavailable = (get: () => unknown) => Object.defineProperty(globalThis, "localStorage", { configurable: true, get });
    const failures: { name: string; fail: () => void }[] = [
      {
        name: "storage full",
        fail: () =>
          vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
            throw new DOMException("full", "QuotaExceededError");
          }),
      },
      {
        name: "storage refused",
        fail: () =>
          unavailable(() => {
            throw new DOMException("denied", "SecurityError");
          }),
      },
      { name: "no storage", fail: () => unavailable(() => undefined) },
    ];

    it.each(failures)("$name: focus keeps the record in memory", ({ fail }) => {
      localStorage.setItem(preferencesKey, JSON.stringify({ ...defaultPreferences, textSize: 15 }));
      const store = new PreferenceStore();
      onTestFinished(() => store.dispose());
      let notified = 0;
      store.subscribe(() => notified++);
      fail();
      expect(() => store.set({ textSize: 20 })).not.toThrow();
      window.dispatchEvent(new Event("focus"));
      expect(store.get().textSize).toBe(20);
      expect(document.documentElement.style.getPropertyValue("--size-editor-text")).toBe("20px");
      expect(notified).toBe(1);
    });

    it("another window's write still reaches a window holding an unstored choice", () => {
      localStorage.setItem(preferencesKey, JSON.stringify(defaultPreferences));
      const store = new PreferenceStore();
      onTestFinished(() => store.dispose());
      const [storageFull] = failures;
      storageFull.fail();
      store.set({ textSize: 20 });
      vi.restoreAllMocks();
      localStorage.setItem(preferencesKey, JSON.stringify({ ...defaultPreferences, textSize: 22 }));
      window.dispatchEvent(new Event("focus"));
      expect(store.get().textSize).toBe(22);

      storageFull.fail();
      store.set({ textSize: 20 });
      vi.restoreAllMocks();
      window.dispatchEvent(new StorageEvent("storage", { key: preferencesKey }));
      expect(store.get().textSize).toBe(22);
    });
  });
});

describe("earlyPreferences", () => {
  const look = ["appearance", "lightTheme", "darkTheme", "typography", "textSize", "themeChrome"] as const;
  const pick = (p: Record<string, unknown>) => Object.fromEntries(look.map((k) => [k, p[k]]));
  it("reads the look fields as the full reader does for every record a window writes or a stale one holds", () => {
    const cases: { name: string; stored: string | null }[] = [
      { name: "nothing stored", stored: null },
      { name: "not JSON", stored: "{oops" },
      { name: "not a record", stored: "[1,2]" },
      { name: "dark with its themes", stored: JSON.stringify({ appearance: "dark", lightTheme: lightThemeIds.at(-1), darkTheme: darkThemeIds.at(-1), typography: "mono", textSize: 22, themeChrome: true }) },
      { name: "light, bad size and typeface", stored: JSON.stringify({ appearance: "light", typography: "comic", textSize: 12.5, themeChrome: "yes" }) },
      { name: "unknown appearance", stored: JSON.stringify({ appearance: "sepia", textSize: 24 }) },
      ...lightThemeIds.map((id) => ({ name: `light theme ${id}`, stored: JSON.stringify({ lightTheme: id }) })),
      ...darkThemeIds.map((id) => ({ name: `dark theme ${id}`, stored: JSON.stringify({ darkTheme: id }) })),
    ];
    for (const c of cases) {
      const full = loadPreferences(memoryStorage(c.stored));
      const early = earlyPreferences(memoryStorage(c.stored));
      expect(pick(early as never), c.name).toEqual(pick(full as never));
    }
  });
});
