import type { CSSProperties } from "react";
import { formatList } from "./format-list";
import { Icon } from "./icon";
import { initials } from "./initials";
import { presenceClass } from "./presence";

export interface AvatarPerson {
  readonly name: string;
  readonly id?: string;
  readonly kind?: "agent" | (string & {});
  readonly live?: boolean;
  /** A CSS colour overriding the colour class. */
  readonly color?: string;
}

export type AvatarSize = "sm" | "lg";

// The colour comes from other people's devices and goes into the page's styles: only a plain
// hexadecimal colour is taken, never a value that could carry more declarations or a URL.
const hexColor = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

/** The peer-supplied colour when it is a plain hexadecimal colour, else nothing. */
export function avatarColor(color: string | undefined): string | undefined {
  return color !== undefined && hexColor.test(color) ? color : undefined;
}

export function Avatar({ person, size }: { readonly person: AvatarPerson; readonly size?: AvatarSize }) {
  const agent = person.kind === "agent";
  const classes = ["av", size, person.live ? "live" : undefined, agent ? "agent" : presenceClass(person.id ?? person.name)]
    .filter(Boolean)
    .join(" ");
  const color = avatarColor(person.color);
  const style = color ? ({ "--c": color } as CSSProperties) : undefined;
  return (
    <span className={classes} style={style} title={person.name} aria-hidden="true">
      {agent ? <Icon name="agent" size="xs" /> : initials(person.name)}
    </span>
  );
}

export interface PeopleStackProps {
  readonly people: readonly AvatarPerson[];
  readonly size?: AvatarSize;
  readonly max?: number;
  readonly label?: string;
}

export function PeopleStack({ people, size, max = 3, label }: PeopleStackProps) {
  if (people.length === 0) return null;
  const shown = people.slice(0, max);
  const rest = people.length - shown.length;
  const name = label ?? `Shared with ${formatList(people.map((person) => person.name))}`;
  return (
    <span className="stack" role="img" aria-label={name}>
      {shown.map((person) => (
        <Avatar key={person.id ?? person.name} person={person} size={size} />
      ))}
      {rest > 0 ? (
        <span className={["av more", size].filter(Boolean).join(" ")} aria-hidden="true">
          +{rest}
        </span>
      ) : null}
    </span>
  );
}
