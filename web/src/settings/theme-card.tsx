// Theme cards: a fixed sample note drawn in each theme's own colours, grouped by appearance.
import { useId } from "react";
import { getEditorTheme } from "../theme/catalogue.ts";
import { Icon } from "../ui/icon.tsx";
import { radioArrowKeys } from "./radio-keys.ts";

export function ThemeCard({ id, chosen, onSelect }: { id: string; chosen: boolean; onSelect: () => void }) {
  const theme = getEditorTheme(id);
  const nameId = useId();
  const noteId = useId();
  const high = theme.contrast === "high";
  return (
    <button
      type="button"
      className="tcard"
      role="radio"
      aria-checked={chosen}
      aria-labelledby={nameId}
      aria-describedby={noteId}
      tabIndex={chosen ? 0 : -1}
      data-theme-id={id}
      onClick={onSelect}
    >
      <div className="pv" data-editor-theme={id} aria-hidden="true">
        <div className="t">Sourdough log</div>
        <span className="tag">#recipes/bread</span>
        <div>
          Levain at <b>78 %</b>, <mark>bulk 4 h</mark> at 24 °C.
        </div>
        <code>
          <b className="kw">let</b> hydration = <i className="num">0.78</i>
        </code>
      </div>
      <div className="nm">
        <span id={nameId}>{theme.name}</span>
        {high && (
          <span className="aaa" aria-hidden="true">
            AAA
          </span>
        )}
        {chosen && <Icon name="check" size="sm" />}
      </div>
      <p className="note" id={noteId}>
        {theme.note}
        {high && <span className="sr-only"> (WCAG AAA)</span>}
      </p>
    </button>
  );
}

export interface ThemeGroupProps {
  readonly title: string;
  readonly hint: string;
  readonly ids: readonly string[];
  readonly chosen: string;
  readonly onChange: (id: string) => void;
}

export function ThemeGroup({ title, hint, ids, chosen, onChange }: ThemeGroupProps) {
  const headingId = useId();
  return (
    <section className="theme-group">
      <h3 className="gtitle" id={headingId}>
        {title} <small>{hint}</small>
      </h3>
      <div className="themes" role="radiogroup" aria-labelledby={headingId} onKeyDown={radioArrowKeys}>
        {ids.map((id) => (
          <ThemeCard key={id} id={id} chosen={id === chosen} onSelect={() => onChange(id)} />
        ))}
      </div>
    </section>
  );
}
