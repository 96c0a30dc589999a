// Appearance and Editor: forms over the preferences; every control writes its one field at once,
// and the preference store applies it to every window.
import { useId, type ReactNode } from "react";
import { chordSpokenName, shortcutKeys } from "../shortcuts/display.ts";
import { darkThemeIds, lightThemeIds } from "../theme/catalogue.ts";
import type { Preferences } from "../theme/preferences.ts";
import { Kbd } from "../ui/kbd.tsx";
import { usePreferenceSnapshot, useShortcutSnapshot } from "./readers.ts";
import { useSettingsServices } from "../session/provider.tsx";
import { radioArrowKeys } from "./radio-keys.ts";
import { ThemeGroup } from "./theme-card.tsx";

export const appearanceChoices = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "auto", label: "Automatic" },
] as const;

export const typefaceCards = [
  { id: "serif", sample: "Aa Literata", note: "Book serif, the default", font: "var(--font-family-serif)" },
  { id: "sans", sample: "Aa Atkinson", note: "Built for low vision", font: "var(--font-family-sans)" },
  { id: "mono", sample: "Aa Mono", note: "Typewriter, all monospaced", font: "var(--font-family-mono)" },
] as const;

export const textSizeRange = { min: 13, max: 24 } as const;

function usePreferenceSetter() {
  const { prefs } = useSettingsServices();
  return (change: Partial<Preferences>) => prefs.set(change);
}

function Switch({ id, label, hint, checked, onChange }: { id: string; label: string; hint?: ReactNode; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="gr">
      <div className="lbl">
        <label htmlFor={id}>{label}</label>
        {hint !== undefined && hint !== null && <div className="desc">{hint}</div>}
      </div>
      <input id={id} type="checkbox" role="switch" className="switch" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
    </div>
  );
}

export function AppearancePane() {
  const prefs = usePreferenceSnapshot();
  const set = usePreferenceSetter();
  const typefaceId = useId();
  return (
    <div className="settings-pane appearance">
      <div className="group">
        <div className="gr">
          <div className="lbl">
            <h3 id="appearance-label">Appearance</h3>
            <div className="desc">Follows your system unless you choose</div>
          </div>
          <div className="seg" role="radiogroup" aria-labelledby="appearance-label" onKeyDown={radioArrowKeys}>
            {appearanceChoices.map((choice) => (
              <button
                key={choice.value}
                type="button"
                role="radio"
                aria-checked={prefs.appearance === choice.value}
                tabIndex={prefs.appearance === choice.value ? 0 : -1}
                onClick={() => set({ appearance: choice.value })}
              >
                {choice.label}
              </button>
            ))}
          </div>
        </div>
      </div>
      <ThemeGroup title="Light theme" hint="Used when your system is light" ids={lightThemeIds} chosen={prefs.lightTheme} onChange={(id) => set({ lightTheme: id })} />
      <ThemeGroup title="Dark theme" hint="Used when your system is dark" ids={darkThemeIds} chosen={prefs.darkTheme} onChange={(id) => set({ darkTheme: id })} />
      <section className="typeface-group">
        <h3 className="gtitle" id={typefaceId}>
          Typeface
        </h3>
        <div className="types" role="radiogroup" aria-labelledby={typefaceId} onKeyDown={radioArrowKeys}>
          {typefaceCards.map((card) => {
            const chosen = prefs.typography === card.id;
            return (
              <button
                key={card.id}
                type="button"
                className="tycard"
                role="radio"
                aria-checked={chosen}
                tabIndex={chosen ? 0 : -1}
                data-typeface={card.id}
                onClick={() => set({ typography: card.id })}
              >
                <div className="sp1" style={{ fontFamily: card.font }}>
                  {card.sample}
                </div>
                <div className="desc">{card.note}</div>
              </button>
            );
          })}
        </div>
      </section>
      <div className="group">
        <div className="gr">
          <div className="lbl">
            <label htmlFor="text-size">Text size</label>
            <div className="desc">{`${prefs.textSize} pt`}</div>
          </div>
          <input
            id="text-size"
            type="range"
            className="slider"
            min={textSizeRange.min}
            max={textSizeRange.max}
            step={1}
            value={prefs.textSize}
            aria-valuetext={`${prefs.textSize} points`}
            onChange={(e) => set({ textSize: Math.round(Number(e.currentTarget.value)) })}
          />
        </div>
        <Switch
          id="hide-md"
          label="Hide Markdown until the cursor touches it"
          hint="Markers like ** and == stay in the file, only hidden"
          checked={prefs.hideMarkdown}
          onChange={(on) => set({ hideMarkdown: on })}
        />
        <Switch id="theme-chrome" label="Apply the theme to the sidebar and note list" checked={prefs.themeChrome} onChange={(on) => set({ themeChrome: on })} />
      </div>
    </div>
  );
}

export function EditorPane() {
  const prefs = usePreferenceSnapshot();
  const shortcuts = useShortcutSnapshot();
  const set = usePreferenceSetter();
  const keys = shortcutKeys(shortcuts, "hideMarkdown");
  const chord = shortcuts.bindings["hideMarkdown"] ?? null;
  const hint =
    keys && chord ? (
      <>
        Toggle anywhere with <span aria-hidden="true"><Kbd keys={keys} /></span>
        <span className="sr-only">{chordSpokenName(chord, shortcuts.platform)}</span>
      </>
    ) : null;
  return (
    <div className="settings-pane editor-settings">
      <div className="group">
        <Switch
          id="format-toolbar"
          label="Show formatting toolbar"
          hint="Buttons for bold, headings, todos and more under the note"
          checked={prefs.formatToolbar}
          onChange={(on) => set({ formatToolbar: on })}
        />
        <Switch id="typewriter" label="Typewriter mode" hint="Keeps the line you’re writing in the middle of the window" checked={prefs.typewriter} onChange={(on) => set({ typewriter: on })} />
        <Switch id="hide-md-2" label="Hide Markdown until the cursor touches it" hint={hint} checked={prefs.hideMarkdown} onChange={(on) => set({ hideMarkdown: on })} />
      </div>
    </div>
  );
}
