import { icons, type IconName } from "./icons";

export type IconSize = "xs" | "sm" | "md" | "lg";

export interface IconProps {
  readonly name: IconName | (string & {});
  readonly size?: IconSize;
  readonly className?: string;
  readonly label?: string;
}

/** An icon of the set as an inline drawing; named for assistive technology only with a label. */
export function Icon({ name, size = "md", className, label }: IconProps) {
  const classes = ["i", size === "md" ? "" : size, className ?? ""].filter(Boolean).join(" ");
  // The markup is the set's own constant text, never input.
  const markup = Object.hasOwn(icons, name) ? icons[name as IconName] : "";
  const naming = label ? { role: "img", "aria-label": label } : { "aria-hidden": true as const };
  return (
    <svg
      viewBox="0 0 24 24"
      focusable="false"
      className={classes}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...naming}
      dangerouslySetInnerHTML={{ __html: markup }}
    />
  );
}
