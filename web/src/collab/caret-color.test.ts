import { describe, expect, it } from "vitest";
import { caretColorForm } from "./caret-color.ts";

describe("caretColorForm", () => {
  it.each([
    { color: "#1F5FD1", form: "rgb(31, 95, 209)" },
    { color: "#00000000", form: "rgba(0, 0, 0, 0)" },
    { color: "#1F5FD180", form: "rgba(31, 95, 209, 0.502)" },
    { color: "#ffffffff", form: "rgba(255, 255, 255, 1)" },
    { color: "#abc", form: "#abc" },
    { color: "teal", form: "teal" },
  ])("$color → $form", ({ color, form }) => expect(caretColorForm(color)).toBe(form));
});
