import artUrl from "./sign-in-art.svg";

// The sign-in screen's own drawings: the product lockup and the quiet background of the left half.

export function Lockup({ label }: { label: string }) {
  return (
    <svg className="lockup" viewBox="0 0 148 40" role="img" aria-label={label}>
      <rect width="40" height="40" rx="10" fill="#1F5FD1" />
      <circle cx="20" cy="20" r="10.5" fill="none" stroke="#fff" strokeWidth="3.6" />
      <circle cx="27" cy="13" r="3.1" fill="#F2B84B" />
      <text x="52" y="28.5" fontSize="24" fontWeight="650" fill="currentColor" fontFamily="inherit">
        Orvu
      </text>
    </svg>
  );
}

/** Lines of a page being written, growing into each other: a drawing of our own, shown as an image. */
export function SignInBackground() {
  return <img className="art" src={artUrl} alt="" aria-hidden="true" />;
}
