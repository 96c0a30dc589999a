// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { MentionText } from "./mention-text.tsx";

describe("MentionText", () => {
  it("wraps each mention in an .at span and keeps the rest as text, names taken literally", () => {
    const people = ["Ann", "Ann Lee", "Ann (QA)", "a+b"].map((name, i) => ({ id: `${i}`, name }));
    const { container } = render(<MentionText text="@Ann Lee, @Ann (QA) and @aab or @a+b, @Ann." mentions={people} />);
    expect([...container.querySelectorAll(".at")].map((s) => s.textContent)).toEqual(["@Ann Lee", "@Ann (QA)", "@a+b", "@Ann"]);
    expect(container.textContent).toBe("@Ann Lee, @Ann (QA) and @aab or @a+b, @Ann.");
    const plain = render(<MentionText text="@Ann" mentions={[]} />);
    expect(plain.container.querySelector(".at")).toBeNull();
    expect(plain.container.textContent).toBe("@Ann");
  });
});
