// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { familiesToCheck, leaveOutFamilies, missingFamiliesKey, readMissing, startFamilyCheck } from "./family-check";
import { tokenFamilies } from "./tokens-css";

function memoryStorage(initial?: string) {
  const items = new Map<string, string>(initial === undefined ? [] : [[missingFamiliesKey, initial]]);
  const writes: string[] = [];
  return {
    writes,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => {
      writes.push(value);
      items.set(key, value);
    },
  };
}

const sheet = () => document.getElementById("orvu-missing-families")?.textContent ?? null;
const uiList = () => sheet()?.match(/--font-family-ui: ([^;]*);/)?.[1];

beforeEach(() => {
  document.head.innerHTML = "";
  document.body.innerHTML = "";
});

describe("the families stored as missing", () => {
  const checked = familiesToCheck(document);
  it.each([
    ["nothing stored", undefined, null],
    ["not JSON", "{", null],
    ["not a list", '{"a":1}', null],
    ["a list", '["Roboto","Cantarell"]', ["Roboto", "Cantarell"]],
    // A generic family, a family left out anyway, one the tokens never name: none can empty a list.
    ["only families worth asking about", '["sans-serif","Segoe UI","Comic Sans",7,"Roboto"]', ["Roboto"]],
  ])("%s", (_, stored, expected) => {
    expect(readMissing(memoryStorage(stored), checked)).toEqual(expected);
  });

  it("asks about no generic family and none of the page's own faces", () => {
    const named = tokenFamilies();
    expect(named).toContain("Literata");
    const faces = { [Symbol.iterator]: function* () { yield { family: '"Literata"' }; } };
    const checkedHere = familiesToCheck({ fonts: faces } as unknown as Document, named);
    expect(checkedHere).not.toContain("Literata");
    expect(checkedHere).not.toContain("serif");
    expect(checkedHere).not.toContain("-apple-system");
    expect(checkedHere).toEqual(expect.arrayContaining(["system-ui", "Cantarell", "Literata Variable"]));
  });
});

describe("starting the check", () => {
  it("leaves out what an earlier start found at once, and shows a family installed since after the check", () => {
    const storage = memoryStorage('["Roboto Flex","Roboto"]');
    let check: (() => void) | null = null;
    startFamilyCheck({ doc: document, storage, later: (c) => (check = c) });
    expect(uiList()).toBe('system-ui, "Cantarell", "Noto Sans", sans-serif');
    // jsdom lays nothing out, so every family draws "the same": none is missing now.
    check!();
    expect(uiList()).toBe('system-ui, "Roboto Flex", "Roboto", "Cantarell", "Noto Sans", sans-serif');
    expect(storage.writes).toEqual(["[]"]);
  });

  it("writes nothing when the check finds what was stored, and stores a first answer", () => {
    const same = memoryStorage("[]");
    startFamilyCheck({ doc: document, storage: same, later: (c) => c() });
    expect(same.writes).toEqual([]);
    expect(sheet()).toBeNull();
    const first = memoryStorage();
    startFamilyCheck({ doc: document, storage: first, later: (c) => c() });
    expect(first.writes).toEqual(["[]"]);
  });

  it("keeps working without storage", () => {
    expect(() => startFamilyCheck({ doc: document, storage: null, later: (c) => c() })).not.toThrow();
  });
});

describe("the lists written again", () => {
  it("replaces its own sheet, keeps the generic ends, and gives every editor type its three lists", () => {
    leaveOutFamilies(document, ["Cantarell"]);
    leaveOutFamilies(document, ["system-ui", "Roboto Flex", "Roboto", "Cantarell", "Noto Sans", "Literata Variable", "Georgia"]);
    expect(document.querySelectorAll("#orvu-missing-families")).toHaveLength(1);
    expect(uiList()).toBe("sans-serif");
    expect(sheet()).toMatch(/--font-family-serif: "Literata", serif;/);
    for (const id of ["mono", "sans", "serif"]) {
      const body = sheet()!.match(new RegExp(`data-editor-type=${id}\\][^{]*\\{([^}]*)\\}`))![1];
      expect(body.match(/--font-editor-(body|heading|code):/g)).toHaveLength(3);
    }
  });
});
