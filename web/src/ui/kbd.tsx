export interface KbdProps {
  readonly keys: readonly string[];
  readonly label?: string;
}

/** Key caps, one per key text, with an optional label after them. */
export function Kbd({ keys, label }: KbdProps) {
  return (
    <span className="kbd">
      {keys.map((key, index) => (
        <kbd key={index}>{key}</kbd>
      ))}
      {label ? <span>{"\u00a0"}{label}</span> : null}
    </span>
  );
}
